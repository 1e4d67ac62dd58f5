// "print.asp": the upstream printable fixtures table, rebranded by three
// exact replacements and written whole; no layout of the site's own.

#include <span>
#include <string>

#include "pages/common/page.hpp"
#include "platform/settings.hpp"

namespace golvia {

namespace {

using platform::arguments;
using platform::variant;

class a2dprint : public page<a2dprint> {
public:
    a2dprint() : page(u"a2dprint") {}

    static std::span<const platform::member<a2dprint>> members() {
        static const platform::member<a2dprint> table[] = {
            {"OnEndPage", nullptr, nullptr, &a2dprint::OnEndPage},
            {"I_init", nullptr, nullptr, &a2dprint::I_init},
        };
        return table;
    }

    variant I_init(arguments) {
        run_entry([this] {
            const platform::site_settings& site = platform::site();
            extraction_ = create_object(1516, u"Tarvik.kerbix");
            at(1517);
            const variant address(runtime::joined({site.ScoreSiteBase, u"data/mivo_table.htm"}));
            const platform::shared_text upstream = extraction_->call("getUrl", {&address, 1}).to_shared_text();
            std::u16string rebranded = runtime::replace_all(*upstream, site.ScoreSiteHost, site.OwnSiteHost);
            rebranded = runtime::replace_all(rebranded, u"比赛结果咨询", u"自动即时比分系统购买定做");
            rebranded = runtime::replace_all(rebranded, u"知足球。", u"Lanmoor");
            write(1517, variant(std::move(rebranded)));
            write(1518, std::u16string_view());
        });
        return {};
    }

private:
    // Used for its fetch only; goes with the page object.
    platform::object_ref extraction_;
};

GOLVIA_PAGE(a2dprint);

}  // namespace

}  // namespace golvia
