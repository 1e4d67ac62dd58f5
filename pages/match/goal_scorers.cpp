// The goal scorers page: a head of the site's own, then the styles and body
// of the upstream goal scorer page of one match, rebranded.

#include <span>

#include "pages/match/match_page.hpp"

namespace golvia {

namespace {

using namespace std::string_view_literals;
using platform::arguments;
using platform::variant;
using runtime::out_line;

constexpr out_line head_lines[] = {
    {1600, u"<html><head><meta http-equiv=\"Content-Language\" content=\"zh-cn\">"},
    {1601, u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"},
    {1602, u"<meta http-equiv=\"Expires\" content=\"now\"><meta http-equiv=\"pragma\" content=\"no-cache\">"},
    {1603, u"<title>进球名单 Lanmoor足球自动即时比分系统 500元/套</title>"},
};

// The upstream page from "<style>" through "</html>", rebranded: our host
// for the upstream's, our name for the tail of its coloured logo text, and
// its image paths made the site's own.
constexpr runtime::rewrite rebranding[] = {
    {&platform::site_settings::ScoreSiteHost, &platform::site_settings::OwnSiteHost},
    {u"知</font><font face='Arial' color=#cc0066>足</font><font face='Arial' color=#cc6699>球", u"自动足球即时比分"},
    {u"../images", u"images"},
};
constexpr runtime::extraction_rule scorer_page{{u"<style>"}, {u"</html>"}, 0, rebranding};

class a2dread : public match_page<a2dread> {
public:
    a2dread() : match_page(u"a2dread", 1589) {}

    static std::span<const platform::member<a2dread>> members() {
        static const platform::member<a2dread> table[] = {
            {"OnEndPage", nullptr, nullptr, &a2dread::OnEndPage},
            {"I_init", nullptr, nullptr, &a2dread::I_init},
            {"a2dIncfunctionsteI_init", nullptr, nullptr, &a2dread::a2dIncfunctionsteI_init},
        };
        return table;
    }

    variant I_init(arguments) {
        run_entry([&] {
            a2dIncfunctionsteI_init({});
            write_lines(head_lines);
            write_match_region(1604, u"goalplayer/mivo_", scorer_page, 1616);
            write(1618, u""sv);
        });
        return {};
    }
};

GOLVIA_PAGE(a2dread);

}  // namespace

}  // namespace golvia
