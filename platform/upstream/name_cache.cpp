#include "platform/upstream/name_cache.hpp"

#include <utility>

namespace platform {

const name_cache::endpoint_list* name_cache::known(std::string_view host, std::string_view port,
                                                   clock::time_point now) const {
    for (const known_name& name : names_) {
        if (name.host == host && name.port == port && now < name.until) {
            return &name.endpoints;
        }
    }
    return nullptr;
}

void name_cache::learn(std::string_view host, std::string_view port, endpoint_list endpoints,
                       clock::time_point now) {
    const clock::time_point until = now + name_lifetime;
    std::erase_if(names_, [&](const known_name& name) { return name.until <= now; });
    for (known_name& name : names_) {
        if (name.host == host && name.port == port) {
            name.endpoints = std::move(endpoints);
            name.until = until;
            return;
        }
    }
    names_.push_back({std::string(host), std::string(port), std::move(endpoints), until});
}

}  // namespace platform
