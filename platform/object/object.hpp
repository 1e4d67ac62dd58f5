#pragma once
// Objects reached by member name, as the pages reach the host, the
// extraction component and the platform components. Member names match
// without regard to letter case; an unknown member, or a put on a member
// that can only be read, is failure 438.

#include <span>
#include <string_view>

#include "platform/object/failure.hpp"
#include "platform/object/name_index.hpp"
#include "platform/object/variant.hpp"
#include "platform/text/ascii_case.hpp"

namespace platform {

using arguments = std::span<const variant>;

class object {
public:
    virtual ~object() = default;
    virtual variant get(std::string_view name) = 0;
    virtual void put(std::string_view name, variant value) = 0;
    virtual variant call(std::string_view name, arguments args) = 0;
};

// Two member names compared as a class's member table compares them.
inline bool same_member_name(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

// One row of a class's member table: a getter, a setter and/or a method.
template <class T>
struct member {
    std::string_view name;
    variant (T::*getter)() = nullptr;
    void (T::*setter)(variant) = nullptr;
    variant (T::*method)(arguments) = nullptr;
};

// Base of a class whose members are listed in a table:
// T provides `static std::span<const member<T>> members()`.
template <class T>
class dispatched : public object {
public:
    variant get(std::string_view name) override {
        const member<T>& m = find(name);
        if (m.getter) {
            return (self().*m.getter)();
        }
        if (m.method) {
            return (self().*m.method)({});
        }
        fail(member_not_supported_number);
    }

    void put(std::string_view name, variant value) override {
        const member<T>& m = find(name);
        if (!m.setter) {
            fail(member_not_supported_number);
        }
        (self().*m.setter)(std::move(value));
    }

    variant call(std::string_view name, arguments args) override {
        const member<T>& m = find(name);
        if (m.method) {
            return (self().*m.method)(args);
        }
        if (m.getter && args.empty()) {
            return (self().*m.getter)();
        }
        fail(member_not_supported_number);
    }

private:
    T& self() { return static_cast<T&>(*this); }

    static const member<T>& find(std::string_view name) {
        static const name_index index(T::members(), [](const member<T>& m) { return m.name; });
        const std::size_t row = index.find(name);
        if (row == name_index::none) {
            fail(member_not_supported_number);
        }
        return T::members()[row];
    }
};

// The argument at `index`, or empty when the caller passed fewer.
inline const variant& argument(arguments args, std::size_t index) {
    static const variant missing;
    return index < args.size() ? args[index] : missing;
}

}  // namespace platform
