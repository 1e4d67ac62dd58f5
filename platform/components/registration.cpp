#include "platform/components/registration.hpp"

#include "platform/components/http_client.hpp"
#include "platform/components/text_stream.hpp"

namespace platform {

void register_components(registry& into) {
    into.add("Microsoft.XMLHTTP", [] { return std::make_shared<http_client>(); });
    into.add("adodb.stream", [] { return std::make_shared<text_stream>(); });
}

}  // namespace platform
