#pragma once
// What the match information page and the goal scorers page share: their
// copy of the function include (the include method and the numeric check
// of page inputs), and the region that each cuts out of the upstream page
// of the match number in its query. Each class numbers these lines from its
// own first lines, so that failures name the class's own lines.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "pages/common/page.hpp"
#include "platform/settings.hpp"
#include "runtime/input_checks.hpp"

namespace golvia {

inline constexpr std::u16string_view no_match_data = u"暂时还没有数据";

// Every occurrence of `from` in the region becomes `to`.
struct replacement {
    std::u16string_view from;
    std::u16string_view to;
};

template <class T>
class match_page : public page<T> {
public:
    // The include method: an empty write.
    platform::variant a2dIncfunctionsteI_init(platform::arguments) {
        using namespace std::string_view_literals;
        this->run_method(u"a2dIncfunctionsteI_init", [&] { this->write(include_first_line_ + 10, u""sv); });
        return {};
    }

protected:
    // `include_first_line` is the first line of checkinputisnum; the include
    // method follows ten lines later.
    match_page(std::u16string_view class_name, std::int32_t include_first_line)
        : page<T>(class_name), include_first_line_(include_first_line) {}

    // Reads the query parameter "id" into the page input id.
    void read_id(std::int32_t line) {
        this->at(line);
        const platform::variant name(u"id");
        id_ = runtime::held(runtime::slots().Request).call("querystring", {&name, 1});
    }

    // checkinputisnum: whether every page input named in `names` (separated
    // by ",") holds a number; no names at all pass. The answer stays false
    // until every name has passed, so that a failure inside the check never
    // lets a value into an address.
    bool checkinputisnum(const platform::variant& names) {
        const std::int32_t first = include_first_line_;
        return this->run_private(u"checkinputisnum", false, [&](bool& numeric) {
            this->at(first + 1);
            if (names.is_null() || names.is_empty_text()) {
                numeric = true;
                return;
            }
            this->at(first + 2);
            const std::u16string list = names.to_text();
            for (std::size_t begin = 0;;) {
                const std::size_t comma = list.find(u',', begin);
                this->at(first + 4);
                if (!runtime::is_numeric(named_input(std::u16string_view(list).substr(begin, comma - begin)))) {
                    return;
                }
                if (comma == std::u16string::npos) {
                    break;
                }
                begin = comma + 1;
            }
            numeric = true;
        });
    }

    // From `first_line` on: reads the query's id and checks it; a number
    // gives the region cut by `extraction` (the inputs after inputStr, in
    // order) out of ScoreSiteBase + `upstream_path` + id + ".htm", with the
    // replacements applied in order; anything else gives the no-data message
    // and no fetch. Both are written without a line end.
    void write_match_region(std::int32_t first_line, std::u16string_view upstream_path,
                            std::initializer_list<runtime::input> extraction,
                            std::initializer_list<replacement> replacements) {
        const std::int32_t inputs_line = first_line + 4;
        const std::int32_t manage_line = inputs_line + 1 + static_cast<std::int32_t>(extraction.size());
        read_id(first_line);
        this->at(first_line + 1);
        if (!checkinputisnum(platform::variant(u"id"))) {
            this->write(manage_line + 4, no_match_data);
            return;
        }
        this->at(first_line + 2);
        // The value goes in as it came; the HTTP client percent-encodes the
        // blanks that a number may carry around it.
        const platform::variant address(platform::site().ScoreSiteBase + std::u16string(upstream_path) +
                                        id_.to_text() + u".htm");
        platform::object_ref extractor = this->create_object(first_line + 3, u"Tarvik.kerbix");
        this->at(inputs_line);
        this->set_inputs(inputs_line, *extractor, {{"inputStr", extractor->call("getUrl", {&address, 1})}});
        this->set_inputs(inputs_line + 1, *extractor, extraction);
        this->at(manage_line);
        extractor->call("manage", {});
        this->at(manage_line + 1);
        std::u16string region = extractor->get("outPutStr").to_text();
        for (const replacement& r : replacements) {
            region = runtime::replace_all(region, r.from, r.to);
        }
        this->write(manage_line + 1, std::u16string_view(region));
        this->at(manage_line + 2);
        extractor.reset();
    }

private:
    // The page's one named input is id; any other name holds nothing.
    const platform::variant& named_input(std::u16string_view name) const {
        static const platform::variant nothing;
        return name == u"id" ? id_ : nothing;
    }

    std::int32_t include_first_line_;
    platform::variant id_;
};

}  // namespace golvia
