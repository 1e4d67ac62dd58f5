#pragma once
// The shape of every page class: a body (a page frame built from its row of
// an edition table) offered by name with the members that every page class
// has, OnEndPage and I_init, then the methods that its body lists, and
// registered as "Golvia." + the row's class name. golvia_register() hands
// the registrations to the platform registry at start-up.
//
// A body provides `write_page()` (the body of I_init) and, when it offers
// fragment or include methods, `static ... methods(const Row&)`: a range of
// page_method in the interface order of the class.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fragments/fragments.hpp"
#include "platform/object/object.hpp"
#include "platform/object/registry.hpp"
#include "platform/text/edits.hpp"
#include "runtime/frame.hpp"

namespace golvia {

// The row of a page class that has no other edition.
struct single_page {
    std::u16string_view class_name;
};

template <class Body>
using page_method_pointer = platform::variant (Body::*)(platform::arguments);

template <class Body>
struct page_method {
    std::u16string_view name;
    page_method_pointer<Body> method;
};

// The fragment methods of a page in an edition of the site's layout: its
// edition's menu, then the bottom fragment unless `bottom` is null (the
// English pages end with a footer block of their own instead).
template <class Body>
std::vector<page_method<Body>> edition_methods(fragments::edition menu, page_method_pointer<Body> menu_fragment,
                                               page_method_pointer<Body> bottom) {
    std::vector<page_method<Body>> methods{{fragments::menu_method(menu), menu_fragment}};
    if (bottom) {
        methods.push_back({fragments::bottom_method, bottom});
    }
    return methods;
}

template <class Body, const auto& row>
class page_class final : public Body, public platform::dispatched<page_class<Body, row>> {
public:
    page_class() : Body(row) {}

    static std::span<const platform::member<page_class>> members() {
        static const member_table table;
        return table.rows;
    }

private:
    platform::variant OnEndPage(platform::arguments) { return {}; }

    platform::variant I_init(platform::arguments) {
        this->run_entry([this] { this->write_page(); });
        return {};
    }

    // The body's method names are UTF-16, as its failure reports name them;
    // the member rows hold them narrowed.
    struct member_table {
        std::vector<std::string> names;
        std::vector<platform::member<page_class>> rows;

        member_table() {
            rows = {{"OnEndPage", nullptr, nullptr, &page_class::OnEndPage},
                    {"I_init", nullptr, nullptr, &page_class::I_init}};
            if constexpr (requires { Body::methods(row); }) {
                const auto methods = Body::methods(row);
                names.reserve(std::size(methods));
                for (const page_method<Body>& m : methods) {
                    const std::string& name = names.emplace_back(m.name.begin(), m.name.end());
                    rows.push_back({name, nullptr, nullptr, m.method});
                }
            }
        }
    };
};

// Called by a page source at load time through GOLVIA_PAGE.
struct page_registration {
    page_registration(std::u16string_view class_name, platform::factory make);
};

// Registers the page class of `body` built from `row`.
#define GOLVIA_PAGE(body, row)                                 \
    static const ::golvia::page_registration row##_registration{ \
        (row).class_name, [] { return std::make_shared<::golvia::page_class<body, row>>(); }}

}  // namespace golvia

// Registers every page class of the library as "Golvia.<class>".
__attribute__((visibility("default"))) void golvia_register(platform::registry& into);
