#pragma once
// The two platform components: the HTTP client registered as
// "Microsoft.XMLHTTP" (on Beast/Asio) and the byte/text stream registered as
// "adodb.stream" (on ICU).

#include "platform/object/registry.hpp"

namespace platform {

void register_components(registry& into);

}  // namespace platform
