#include "platform/registry.hpp"

#include <mutex>

namespace platform {

namespace {
std::string key_of(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return key;
}
}  // namespace

void registry::add(std::string_view name, factory make) {
    std::unique_lock lock(mutex_);
    factories_[key_of(name)] = std::move(make);
}

void registry::remove(std::string_view name) {
    std::unique_lock lock(mutex_);
    factories_.erase(key_of(name));
}

void registry::clear() {
    std::unique_lock lock(mutex_);
    factories_.clear();
}

bool registry::contains(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return factories_.count(key_of(name)) != 0;
}

object_ref registry::create(std::string_view name) const {
    factory make;
    {
        std::shared_lock lock(mutex_);
        auto found = factories_.find(key_of(name));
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

object_ref create_object(std::u16string_view name) {
    std::string ascii;
    for (char16_t c : name) {
        if (c > 0x7f) {
            fail(cannot_create_object_number);
        }
        ascii.push_back(static_cast<char>(c));
    }
    return objects().create(ascii);
}

}  // namespace platform
