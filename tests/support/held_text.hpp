#pragma once
// A text held as code page 936 bytes, as the text stream holds a relayed
// upstream page.

#include <string_view>

#include "platform/object/variant.hpp"

namespace test_support {

// The text of these bytes, which encode back to themselves, held as them
// in a byte array of its own.
platform::variant held_text(std::string_view bytes);

}  // namespace test_support
