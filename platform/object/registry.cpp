#include "platform/object/registry.hpp"

#include <algorithm>

namespace platform {

namespace {

std::atomic<std::uint64_t> last_version{0};

std::uint64_t new_version() { return ++last_version; }

}  // namespace

thread_local registry::view registry::seen_;

registry::name_set::name_set(std::vector<row> all)
    : rows(std::move(all)), index(rows, [](const row& r) { return std::string_view(r.first); }) {}

registry::registry() : names_(std::make_shared<const name_set>(std::vector<row>{})), version_(new_version()) {}

template <class Change>
void registry::change(Change&& edit) {
    std::lock_guard lock(mutex_);
    std::vector<row> rows = names_->rows;
    edit(rows);
    names_ = std::make_shared<const name_set>(std::move(rows));
    version_.store(new_version(), std::memory_order_release);
}

void registry::add(std::string_view name, factory make) {
    change([&](std::vector<row>& rows) {
        const auto found =
            std::find_if(rows.begin(), rows.end(), [&](const row& r) { return ascii_iequals(r.first, name); });
        if (found != rows.end()) {
            found->second = std::move(make);
        } else {
            rows.emplace_back(name, std::move(make));
        }
    });
}

void registry::remove(std::string_view name) {
    change([&](std::vector<row>& rows) {
        std::erase_if(rows, [&](const row& r) { return ascii_iequals(r.first, name); });
    });
}

void registry::clear() {
    change([](std::vector<row>& rows) { rows.clear(); });
}

const registry::name_set& registry::current() const {
    if (seen_.version != version_.load(std::memory_order_acquire)) {
        std::lock_guard lock(mutex_);
        seen_.names = names_;
        seen_.version = version_.load(std::memory_order_relaxed);
    }
    return *seen_.names;
}

bool registry::contains(std::string_view name) const { return current().index.find(name) != name_index::none; }

object_ref registry::create(std::string_view name) const { return create_named(name); }

object_ref registry::create(std::u16string_view name) const { return create_named(name); }

template <class Name>
object_ref registry::create_named(Name name) const {
    const name_set& now = current();
    const std::size_t found = now.index.find(name);
    if (found == name_index::none) {
        fail(cannot_create_object_number);
    }
    // A copy: a maker that creates objects itself may see the names change
    // and let this thread's view of them go.
    const factory make = now.rows[found].second;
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
