/*
 * Ties each component name to a factory that makes a new shared object every time it is called.
 */
#include "platform/components.hpp"

#include "platform/http_client.hpp"
#include "platform/text_stream.hpp"

namespace platform {

void register_components(registry& into) {
    into.add("Microsoft.XMLHTTP", [] { return std::make_shared<http_client>(); });
    into.add("adodb.stream", [] { return std::make_shared<text_stream>(); });
}

}  // namespace platform
