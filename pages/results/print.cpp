// "print.asp": the upstream printable fixtures table, rebranded by three
// exact replacements and written whole; no layout of the site's own.

#include <span>
#include <string>

#include "pages/common/page.hpp"
#include "platform/settings.hpp"

namespace golvia {

namespace {

using platform::variant;

constexpr single_page a2dprint{u"a2dprint"};

class print_page : public runtime::frame {
public:
    explicit print_page(const single_page& row) : frame(row.class_name) {}

protected:
    void write_page() {
        const platform::site_settings& site = platform::site();
        extraction_ = create_object(1516, runtime::extraction_component);
        at(1517);
        const variant address(runtime::joined({site.score_site_base, u"data/mivo_table.htm"}));
        const platform::shared_text upstream = extraction_->call("getUrl", {&address, 1}).to_shared_text();
        std::u16string rebranded = runtime::replace_all(*upstream, site.score_site_host, site.own_site_host);
        rebranded = runtime::replace_all(rebranded, u"比赛结果咨询", u"自动即时比分系统购买定做");
        rebranded = runtime::replace_all(rebranded, u"知足球。", u"Lanmoor");
        write(1517, variant(std::move(rebranded)));
        write(1518, std::u16string_view());
    }

private:
    // Used for its fetch only; goes with the page object.
    platform::object_ref extraction_;
};

GOLVIA_PAGE(print_page, a2dprint);

}  // namespace

}  // namespace golvia
