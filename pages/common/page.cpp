/*
 * Gathers a name and a factory for each page class while static objects are constructed at load
 * time, then passes them to the platform registry when golvia_register is called.
 */
#include "pages/common/page.hpp"

#include <string>
#include <utility>
#include <vector>

namespace golvia {

namespace {
// The local static is built on first use, so registration works whatever order the source files
// are initialised in.
std::vector<std::pair<std::string, platform::factory>>& registrations() {
    static std::vector<std::pair<std::string, platform::factory>> list;
    return list;
}
}  // namespace

page_registration::page_registration(std::u16string_view class_name, platform::factory make) {
    std::string registered_name = "Golvia.";
    registered_name.append(class_name.begin(), class_name.end());
    registrations().emplace_back(std::move(registered_name), std::move(make));
}

}  // namespace golvia

void golvia_register(platform::registry& into) {
    for (const auto& [name, make] : golvia::registrations()) {
        into.add(name, make);
    }
}
