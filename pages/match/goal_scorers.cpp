// The goal scorers page: a head of the site's own, then the styles and body
// of the upstream goal scorer page of one match, rebranded.

#include <span>

#include "pages/match/match_page.hpp"

namespace golvia {

namespace {

using namespace std::string_view_literals;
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
    {&platform::site_settings::score_site_host, &platform::site_settings::own_site_host},
    {u"知</font><font face='Arial' color=#cc0066>足</font><font face='Arial' color=#cc6699>球", u"自动足球即时比分"},
    {u"../images", u"images"},
};
constexpr runtime::extraction_rule scorer_page{{u"<style>"}, {u"</html>"}, 0, rebranding};

constexpr match_row a2dread{u"a2dread", 1589};

class goal_scorers : public match_page {
public:
    explicit goal_scorers(const match_row& row) : match_page(row) {}

    static std::span<const page_method<goal_scorers>> methods(const match_row&) {
        static constexpr page_method<goal_scorers> table[] = {{include_method_name, &goal_scorers::include_method}};
        return table;
    }

protected:
    void write_page() {
        include_method({});
        write_lines(head_lines);
        write_match_region(1604, u"goalplayer/mivo_", scorer_page, 1616);
        write(1618, u""sv);
    }
};

}  // namespace

GOLVIA_PAGE(goal_scorers, a2dread);

}  // namespace golvia
