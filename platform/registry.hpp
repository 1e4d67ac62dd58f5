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

    // A name held as text (as the pages hold them); one outside ASCII is 429.
    object_ref create(std::u16string_view name) const;

private:
    // Names hash and compare without regard to letter case, and one held
    // as text is looked up as it is: a lookup copies no name.
    struct name_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return hash(name); }
        std::size_t operator()(std::u16string_view name) const { return hash(name); }
        template <class Name>
        static std::size_t hash(Name name);
    };
    struct name_equal {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const;
    };
    template <class Name>
    object_ref create_named(Name name) const;

    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string, factory, name_hash, name_equal> factories_;
};

// The process's one registry.
registry& objects();

// Creation by a registered name held as text (as the pages hold them).
object_ref create_object(std::u16string_view name);

}  // namespace platform
