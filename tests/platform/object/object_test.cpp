// Objects reached by member name, and creation by registered name.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "platform/object/object.hpp"
#include "platform/object/registry.hpp"

namespace {

using platform::variant;

// A class with one member of each kind.
class sample : public platform::dispatched<sample> {
public:
    static std::span<const platform::member<sample>> members() {
        static const platform::member<sample> table[] = {
            {"Value", &sample::value, &sample::set_value},
            {"outputStr", &sample::output},
            {"inputStr", nullptr, &sample::set_input},
            {"manage", nullptr, nullptr, &sample::manage},
        };
        return table;
    }

    variant value() { return value_; }
    void set_value(variant v) { value_ = std::move(v); }
    variant output() { return variant(u"out:" + input_); }
    void set_input(variant v) { input_ = v.to_text(); }
    variant manage(platform::arguments args) { return variant(u"managed " + platform::argument(args, 0).to_text()); }

private:
    variant value_;
    std::u16string input_;
};

using operation = std::function<variant(platform::object&)>;

struct member_case {
    const char* name;
    operation run;
    std::optional<std::u16string> result;  // nothing: failure 438
};

void PrintTo(const member_case& c, std::ostream* os) { *os << c.name; }

class member_cases : public testing::TestWithParam<member_case> {};

TEST_P(member_cases, reach_members_by_name) {
    sample object;
    std::optional<std::u16string> result;
    try {
        result = GetParam().run(object).to_text();
    } catch (const platform::failure& f) {
        EXPECT_EQ(f.number(), platform::member_not_supported_number);
    }
    EXPECT_EQ(result, GetParam().result);
}

variant put_then_get(platform::object& o, std::string_view put_name, std::string_view get_name) {
    o.put(put_name, variant(u"v"));
    return o.get(get_name);
}

const variant argument_x(u"x");

INSTANTIATE_TEST_SUITE_P(
    object, member_cases,
    testing::Values(
        member_case{"get_and_put", [](auto& o) { return put_then_get(o, "Value", "Value"); }, u"v"},
        member_case{"other_letter_case", [](auto& o) { return put_then_get(o, "VALUE", "value"); }, u"v"},
        member_case{"set_only_then_get_only",
                    [](auto& o) { return put_then_get(o, "INPUTSTR", "outputstr"); }, u"out:v"},
        member_case{"call_method", [](auto& o) { return o.call("Manage", {&argument_x, 1}); }, u"managed x"},
        member_case{"call_getter_without_arguments", [](auto& o) { return o.call("outputStr", {}); }, u"out:"},
        member_case{"get_unknown", [](auto& o) { return o.get("nothing"); }, std::nullopt},
        member_case{"call_unknown", [](auto& o) { return o.call("nothing", {}); }, std::nullopt},
        member_case{"put_unknown", [](auto& o) { return put_then_get(o, "nothing", "Value"); }, std::nullopt},
        member_case{"put_on_get_only", [](auto& o) { return put_then_get(o, "outputStr", "Value"); }, std::nullopt},
        member_case{"get_on_set_only", [](auto& o) { return o.get("inputStr"); }, std::nullopt},
        member_case{"put_on_method", [](auto& o) { return put_then_get(o, "manage", "Value"); }, std::nullopt},
        member_case{"name_with_one_letter_more", [](auto& o) { return o.get("Values"); }, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

std::int32_t creation_failure(const std::function<void()>& create) {
    try {
        create();
    } catch (const platform::failure& f) {
        return f.number();
    }
    return 0;
}

TEST(registry, creates_by_name_in_any_letter_case) {
    platform::registry names;
    names.add("Tarvik.Sample", [] { return std::make_shared<sample>(); });
    EXPECT_NE(names.create("tarvik.sample"), nullptr);
    EXPECT_NE(names.create("TARVIK.SAMPLE"), nullptr);
    EXPECT_NE(names.create(u"tarvik.SAMPLE"), nullptr);
}

TEST(registry, unregistered_names_fail_with_429) {
    platform::registry names;
    names.add("Tarvik.Sample", [] { return std::make_shared<sample>(); });
    names.add("Tarvik.Broken", [] { return platform::object_ref(); });
    EXPECT_EQ(creation_failure([&] { names.create("Tarvik.Other"); }), platform::cannot_create_object_number);
    EXPECT_EQ(creation_failure([&] { names.create(""); }), platform::cannot_create_object_number);
    EXPECT_EQ(creation_failure([&] { names.create("Tarvik.Broken"); }), platform::cannot_create_object_number);
    names.remove("TARVIK.sample");
    EXPECT_EQ(creation_failure([&] { names.create("Tarvik.Sample"); }), platform::cannot_create_object_number);
}

TEST(registry, a_thread_sees_each_change_at_its_next_creation) {
    platform::registry names;
    names.add("Tarvik.Sample", [] { return std::make_shared<sample>(); });
    EXPECT_NE(names.create("Tarvik.Sample"), nullptr);
    std::thread([&] {
        EXPECT_NE(names.create("Tarvik.Sample"), nullptr);
        names.remove("Tarvik.Sample");
    }).join();
    EXPECT_EQ(creation_failure([&] { names.create("Tarvik.Sample"); }), platform::cannot_create_object_number);
    names.add("TARVIK.sample", [] { return std::make_shared<sample>(); });
    EXPECT_NE(names.create("Tarvik.Sample"), nullptr);
}

TEST(registry, a_new_registry_is_not_taken_for_one_that_was) {
    // The second registry may well stand where the first stood.
    for (int i = 0; i < 2; ++i) {
        platform::registry names;
        if (i == 0) {
            names.add("Tarvik.Sample", [] { return std::make_shared<sample>(); });
            EXPECT_NE(names.create("Tarvik.Sample"), nullptr);
        } else {
            EXPECT_FALSE(names.contains("Tarvik.Sample"));
            EXPECT_EQ(creation_failure([&] { names.create("Tarvik.Sample"); }), platform::cannot_create_object_number);
        }
    }
}

TEST(registry, a_maker_may_change_the_names_it_was_found_among) {
    platform::registry names;
    names.add("Tarvik.Outer", [&names] {
        names.add("Tarvik.Inner", [] { return std::make_shared<sample>(); });
        platform::object_ref inner = names.create("Tarvik.Inner");
        return names.contains("tarvik.INNER") ? inner : nullptr;
    });
    EXPECT_NE(names.create("Tarvik.Outer"), nullptr);
    EXPECT_NE(names.create("tarvik.inner"), nullptr);
}

TEST(registry, names_held_as_text_outside_ascii_fail_with_429) {
    EXPECT_EQ(creation_failure([] { platform::create_object(u"Tarvik.kerbíx"); }),
              platform::cannot_create_object_number);
    // U+0165 has the low byte of "e": a name is never narrowed unit by unit.
    platform::registry names;
    names.add("Tarvik.Sample", [] { return std::make_shared<sample>(); });
    EXPECT_EQ(creation_failure([&] { names.create(u"Tarvik.Sampl\u0165"); }), platform::cannot_create_object_number);
}

}  // namespace
