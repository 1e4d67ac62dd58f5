#pragma once
// What the match information page and the goal scorers page share: their
// copy of the function include (the include method and the numeric check
// of page inputs), and the region that each cuts out of the upstream page
// of the match number in its query. Each class numbers these lines from its
// own first lines, so that failures name the class's own lines.

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/common/page.hpp"
#include "platform/host/page_settings.hpp"
#include "runtime/input_checks.hpp"

namespace golvia {

inline constexpr std::u16string_view no_match_data = u"暂时还没有数据";

// A match page's class, and the first line of its copy of checkinputisnum;
// the include method follows ten lines later.
struct match_row {
    std::u16string_view class_name;
    std::int32_t include_first_line;
};

inline constexpr std::u16string_view include_method_name = u"a2dIncfunctionsteI_init";

class match_page : public runtime::frame {
public:
    // The include method: an empty write.
    platform::variant include_method(platform::arguments) {
        using namespace std::string_view_literals;
        run_method(include_method_name, [&] { write(include_first_line_ + 10, u""sv); });
        return {};
    }

protected:
    explicit match_page(const match_row& row)
        : frame(row.class_name), include_first_line_(row.include_first_line) {}

    // Reads the query parameter "id" into the page input id.
    void read_id(std::int32_t line) {
        at(line);
        const platform::variant name(u"id");
        id_ = runtime::held(runtime::slots().Request).call("querystring", {&name, 1});
    }

    // checkinputisnum: whether every page input named in `names` (separated
    // by ",") holds a number; no names at all pass. The answer stays false
    // until every name has passed, so that a failure inside the check never
    // lets a value into an address.
    bool checkinputisnum(const platform::variant& names) {
        const std::int32_t first = include_first_line_;
        return run_private(u"checkinputisnum", false, [&](bool& numeric) {
            at(first + 1);
            if (names.is_null() || names.is_empty_text()) {
                numeric = true;
                return;
            }
            at(first + 2);
            const std::u16string list = names.to_text();
            for (std::size_t begin = 0;;) {
                const std::size_t comma = list.find(u',', begin);
                at(first + 4);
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
    // gives the region cut by `rule` out of ScoreSiteBase + `upstream_path`
    // + id + ".htm"; anything else gives the no-data message at
    // `no_data_line` and no fetch. Both are written without a line end.
    void write_match_region(std::int32_t first_line, std::u16string_view upstream_path,
                            const runtime::extraction_rule& rule, std::int32_t no_data_line) {
        read_id(first_line);
        at(first_line + 1);
        if (!checkinputisnum(platform::variant(u"id"))) {
            write(no_data_line, no_match_data);
            return;
        }
        at(first_line + 2);
        // The value goes in as it came; the HTTP client percent-encodes the
        // blanks that a number may carry around it.
        const std::u16string id = id_.to_text();
        const platform::variant address(platform::joined({platform::site().score_site_base, upstream_path, id, u".htm"}));
        fetch_and_extract(first_line + 3, first_line + 4, address, rule, runtime::region_use::write);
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
