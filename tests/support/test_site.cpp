#include "tests/support/test_site.hpp"

namespace test_support {

platform::site_settings test_site() {
    platform::site_settings s;
    s.ScoreSiteBase = u"http://127.0.0.1:9/score/";
    s.OddsSiteBase = u"http://127.0.0.1:9/odds/";
    s.ScoreSiteHost = u"Score.Example.com";
    s.OwnSiteHost = u"www.site.test";
    s.SellerSiteUrl = u"http://127.0.0.1:9/seller/";
    s.CounterScriptUrl = u"http://127.0.0.1:9/counter.js";
    s.FlashDownloadUrl = u"http://127.0.0.1:9/cabs/swflash.cab#version=6,0,0,0";
    s.SellerContactQQ = u"12345";
    s.SellerContactPhone = u"010-1234567";
    s.CopyrightLine = u"Copyright {host}";
    s.OddsNotice1 = u"odds taken from another site.";
    s.OddsNotice2 = u"another odds site can be named.";
    return s;
}

namespace {

// What the live and results pages' expected pages share.
platform::site_settings layout_test_site(std::u16string_view score_site_host, std::u16string_view own_site_host) {
    platform::site_settings s;
    s.ScoreSiteBase = u"http://127.0.0.1:9/score/";
    s.ScoreSiteHost = score_site_host;
    s.OwnSiteHost = own_site_host;
    s.SellerSiteUrl = u"http://seller.site.test/";
    s.CounterScriptUrl = u"http://counter.site.test/c.js";
    s.SellerContactQQ = u"12345";
    s.SellerContactPhone = u"010-1234";
    s.CopyrightLine = u"Copyright {host} all rights";
    return s;
}

}  // namespace

platform::site_settings live_test_site() { return layout_test_site(u"score.upstream.test", u"live.site.test"); }

platform::site_settings results_test_site() {
    platform::site_settings s = layout_test_site(u"Score.Upstream.test", u"results.site.test");
    s.ComponentBanner = u"<!--component banner-->";
    return s;
}

}  // namespace test_support
