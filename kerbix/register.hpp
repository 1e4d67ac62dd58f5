#pragma once
// The extraction library's one exported entry: registers "Tarvik.kerbix".
// Callers include this header alone; the class itself is hidden in the
// library.

#include "platform/object/registry.hpp"

__attribute__((visibility("default"))) void kerbix_register(platform::registry& into);
