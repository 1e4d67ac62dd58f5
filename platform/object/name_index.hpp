#pragma once
// Names found without regard to ASCII letter case among rows fixed when the
// index is made: a class's member names, the registered names. Every call
// by name looks one up, so a lookup reads four of the name's characters to
// pick its place and compares one name, most often just the one that
// matches, instead of comparing each row's name in turn. Rows whose names
// match alike keep their order: the first row that matches is the one
// found, as a scan of the rows would find it.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/text/ascii_case.hpp"

namespace platform {

class name_index {
public:
    static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

    name_index() = default;

    // The rows' names (`name_of(row)`) in row order; the index keeps views
    // of them, so they must outlive it where they lie.
    template <class Rows, class NameOf>
    name_index(const Rows& rows, NameOf name_of) {
        std::size_t room = 4;
        while (room < 2 * std::size(rows)) {
            room *= 2;
        }
        // At most half the places are taken: a search always meets an empty one.
        slots_.assign(room, slot{});
        mask_ = room - 1;
        std::size_t row = 0;
        for (const auto& each : rows) {
            const std::string_view name = name_of(each);
            std::size_t at = place(name);
            while (slots_[at].row != none) {
                at = (at + 1) & mask_;
            }
            slots_[at] = {name, row++};
        }
    }

    // The row of the first name that matches `name`, or none.
    template <class Name>
    std::size_t find(Name name) const {
        if (slots_.empty()) {
            return none;
        }
        for (std::size_t at = place(name);; at = (at + 1) & mask_) {
            const slot& s = slots_[at];
            if (s.row == none) {
                return none;
            }
            // Names come most often in the letter case of their row.
            if constexpr (std::is_same_v<Name, std::string_view>) {
                if (s.name == name) {
                    return s.row;
                }
            }
            if (ascii_iequals(s.name, name)) {
                return s.row;
            }
        }
    }

private:
    struct slot {
        std::string_view name;
        std::size_t row = none;
    };

    // Length and four characters, with the bit that tells an ASCII letter's
    // case set: names that match alike get the same place, and the members
    // of one class seldom share one.
    template <class Name>
    std::size_t place(Name name) const {
        const std::size_t n = name.size();
        std::size_t h = n;
        if (n > 0) {
            constexpr std::size_t fold = 0x20;
            h = h * 31 + (static_cast<std::size_t>(name[0]) | fold);
            h = h * 31 + (static_cast<std::size_t>(name[n - 1]) | fold);
            h = h * 31 + (static_cast<std::size_t>(name[n / 2]) | fold);
            h = h * 31 + (static_cast<std::size_t>(name[n > 4 ? n - 4 : 0]) | fold);
        }
        return (h ^ (h >> 7)) & mask_;
    }

    std::vector<slot> slots_;
    std::size_t mask_ = 0;
};

}  // namespace platform
