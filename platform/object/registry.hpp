#pragma once
// Creation of objects by registered name. Registration is explicit at
// start-up (each library offers its own register function); tests register
// fakes or leave names out. A name that is not registered is failure 429.
// Names match without regard to letter case.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object/name_index.hpp"
#include "platform/object/object.hpp"

namespace platform {

using factory = std::function<object_ref()>;

class registry {
public:
    registry();
    void add(std::string_view name, factory make);
    void remove(std::string_view name);
    void clear();
    object_ref create(std::string_view name) const;
    bool contains(std::string_view name) const;

    // A name held as text (as the pages hold them); one outside ASCII is 429.
    object_ref create(std::u16string_view name) const;

private:
    using row = std::pair<std::string, factory>;

    // The names as one change left them, never changed afterwards: every
    // page creates its objects by name, and a lookup in a set that no one
    // changes takes no lock. The index holds views of the rows' names.
    struct name_set {
        explicit name_set(std::vector<row> all);
        name_set(const name_set&) = delete;
        name_set& operator=(const name_set&) = delete;

        std::vector<row> rows;
        name_index index;
    };

    // A change makes a new set of names from the current one.
    template <class Change>
    void change(Change&& edit);
    // The current names as this thread last saw them, taken again after a change.
    const name_set& current() const;
    template <class Name>
    object_ref create_named(Name name) const;

    // A thread's view of the registry it last looked a name up in.
    struct view {
        std::uint64_t version = 0;
        std::shared_ptr<const name_set> names;
    };
    static thread_local view seen_;

    mutable std::mutex mutex_;  // changes, and threads that take their view
    std::shared_ptr<const name_set> names_;
    // Unique among every registry's sets of names in the process, so that a
    // thread's view of one registry is never taken for another's.
    std::atomic<std::uint64_t> version_;
};

// The process's one registry.
registry& objects();

// Creation by a registered name held as text (as the pages hold them).
object_ref create_object(std::u16string_view name);

}  // namespace platform
