// "print.asp": the upstream printable fixtures table, rebranded by three
// exact replacements and written whole; no layout of the site's own.

#include <span>
#include <string>

#include "pages/common/page.hpp"
#include "platform/host/page_settings.hpp"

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
        const variant address(platform::joined({site.score_site_base, u"data/mivo_table.htm"}));
        // Held as the upstream's own bytes, the page is rebranded and written
        // in them, never decoded.
        variant page = extraction_->call("getUrl", {&address, 1});
        page = runtime::replace_all_held(page, site.score_site_host, site.own_site_host);
        page = runtime::replace_all_held(page, u"比赛结果咨询", u"自动即时比分系统购买定做");
        page = runtime::replace_all_held(page, u"知足球。", u"Lanmoor");
        write(1517, page);
        write(1518, std::u16string_view());
    }

private:
    // Used for its fetch only; goes with the page object.
    platform::object_ref extraction_;
};

GOLVIA_PAGE(print_page, a2dprint);

}  // namespace

}  // namespace golvia
