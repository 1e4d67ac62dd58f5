#pragma once
// Creation of objects by registered name. Registration is explicit at
// start-up (each library offers its own register function); tests register
// fakes or leave names out. A name that is not registered is failure 429.
// Names match without regard to letter case.

#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/object.hpp"

namespace platform {

using factory = std::function<object_ref()>;

class registry {
public:
    void add(std::string_view name, factory make);
    void remove(std::string_view name);
    void clear();
    object_ref create(std::string_view name) const;
    bool contains(std::string_view name) const;

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, factory> factories_;
};

// The process's one registry.
registry& objects();

// Creation by a registered name held as text (as the pages hold them).
object_ref create_object(std::u16string_view name);

}  // namespace platform
