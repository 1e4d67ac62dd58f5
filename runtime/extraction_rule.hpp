#pragma once
// How a page cuts one region out of an upstream text with the extraction
// component: the markers and tags it sets as the component's inputs, the
// extraction type, and the rewrites applied to the region it reads back.
// Each page holds its rules as rows beside its edition table.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host/page_settings.hpp"
#include "platform/object/object.hpp"
#include "platform/object/variant.hpp"
#include "platform/text/edits.hpp"

namespace runtime {

// The registered name of the extraction component.
inline constexpr std::u16string_view extraction_component = u"Tarvik.kerbix";

// One end of a region: its marker and, in a tag-counted cut, how many of
// `tag` to count from it in `direction` ("-" back, "+" on). A side without
// a direction sets its marker alone.
struct region_side {
    std::u16string_view marker;
    std::int16_t count = 0;
    std::u16string_view direction = {};
    std::u16string_view tag = {};
};

// A text of a rewrite: fixed, or a site setting read as the page runs.
class rewrite_text {
public:
    constexpr rewrite_text(const char16_t* fixed) : fixed_(fixed) {}
    constexpr rewrite_text(std::u16string platform::site_settings::*setting) : setting_(setting) {}

    std::u16string_view text() const { return setting_ ? std::u16string_view(platform::site().*setting_) : fixed_; }

private:
    std::u16string_view fixed_;
    std::u16string platform::site_settings::*setting_ = nullptr;
};

// Every occurrence of `from` becomes `to`, matched exactly.
struct rewrite {
    rewrite_text from;
    rewrite_text to;
};

struct extraction_rule {
    region_side start;
    region_side end;
    std::int16_t type;
    std::span<const rewrite> rewrites = {};

    // The inputs after inputStr, in the order the pages set them, each as
    // put(name, value); the texts are the rule's constants, not copies.
    template <class Put>
    void put_inputs(Put&& put) const {
        put_side(put, start, {"inputTag1", "inputNum1", "inputPos1", "inputTag1Tag"});
        put_side(put, end, {"inputTag2", "inputNum2", "inputPos2", "inputTag2Tag"});
        put("inputType", platform::i16(type));
    }

    // The region read back, with the rewrites applied in order.
    platform::variant rewritten(platform::variant region) const {
        if (rewrites.empty()) {
            return region;
        }
        std::u16string text = region.to_text();
        for (const rewrite& r : rewrites) {
            text = platform::replace_all(text, r.from.text(), r.to.text());
        }
        return platform::variant(std::move(text));
    }

    // The cut itself, with a fresh component: inputStr set to `text`, then
    // the rule's inputs, manage, and the region read back and rewritten.
    // `next_step` is called before each of those steps, so that a page
    // numbers them as its source lines; the live poller cuts as the live
    // page does, unnumbered.
    template <class NextStep>
    platform::variant cut(platform::object& component, const platform::variant& text, NextStep&& next_step) const {
        next_step();
        component.put("inputStr", text);
        put_inputs([&](std::string_view name, platform::variant value) {
            next_step();
            component.put(name, std::move(value));
        });
        next_step();
        component.call("manage", {});
        next_step();
        return rewritten(component.get("outPutStr"));
    }

private:
    struct side_names {
        std::string_view marker, count, direction, tag;
    };

    template <class Put>
    static void put_side(Put& put, const region_side& side, const side_names& names) {
        put(names.marker, platform::variant::fixed(side.marker));
        if (side.direction.empty()) {
            return;
        }
        put(names.count, platform::i16(side.count));
        put(names.direction, platform::variant::fixed(side.direction));
        put(names.tag, platform::variant::fixed(side.tag));
    }
};

}  // namespace runtime
