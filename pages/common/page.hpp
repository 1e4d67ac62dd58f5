#pragma once
// Base of every page class: the page frame, members reached by name, and
// self-registration under "Golvia." + the class name. golvia_register()
// hands the registrations to the platform registry at start-up.

#include <string_view>

#include "platform/object.hpp"
#include "platform/registry.hpp"
#include "runtime/frame.hpp"

namespace golvia {

template <class T>
class page : public runtime::frame, public platform::dispatched<T> {
public:
    explicit page(std::u16string_view class_name) : frame(class_name) {}

    platform::variant OnEndPage(platform::arguments) { return {}; }
};

// Called by a page source at load time through GOLVIA_PAGE.
struct page_registration {
    page_registration(std::string_view registered_name, platform::factory make);
};

#define GOLVIA_PAGE(cls) \
    static const ::golvia::page_registration cls##_registration{"Golvia." #cls, [] { return std::make_shared<cls>(); }}

}  // namespace golvia

// Registers every page class of the library as "Golvia.<class>".
__attribute__((visibility("default"))) void golvia_register(platform::registry& into);
