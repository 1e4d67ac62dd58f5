#include "platform/registry.hpp"

#include <mutex>

#include "platform/ascii_case.hpp"

namespace platform {

// FNV-1a over the names' letters in lower case.
template <class Name>
std::size_t registry::name_hash::hash(Name name) {
    std::size_t h = 14695981039346656037ull;
    for (auto c : name) {
        h = (h ^ ascii_lower(static_cast<char32_t>(c))) * 1099511628211ull;
    }
    return h;
}

template <class A, class B>
bool registry::name_equal::operator()(const A& a, const B& b) const {
    return ascii_iequals(a, b);
}

void registry::add(std::string_view name, factory make) {
    std::unique_lock lock(mutex_);
    const auto found = factories_.find(name);
    if (found != factories_.end()) {
        found->second = std::move(make);
    } else {
        factories_.emplace(name, std::move(make));
    }
}

void registry::remove(std::string_view name) {
    std::unique_lock lock(mutex_);
    const auto found = factories_.find(name);
    if (found != factories_.end()) {
        factories_.erase(found);
    }
}

void registry::clear() {
    std::unique_lock lock(mutex_);
    factories_.clear();
}

bool registry::contains(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return factories_.find(name) != factories_.end();
}

object_ref registry::create(std::string_view name) const { return create_named(name); }

object_ref registry::create(std::u16string_view name) const { return create_named(name); }

template <class Name>
object_ref registry::create_named(Name name) const {
    factory make;
    {
        std::shared_lock lock(mutex_);
        auto found = factories_.find(name);
        if (found == factories_.end()) {
            fail(cannot_create_object_number);
        }
        make = found->second;
    }
    object_ref made = make();
    if (!made) {
        fail(cannot_create_object_number);
    }
    return made;
}

registry& objects() {
    static registry instance;
    return instance;
}

object_ref create_object(std::u16string_view name) { return objects().create(name); }

}  // namespace platform
