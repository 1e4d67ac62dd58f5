/*
 * Builds complete settings objects in memory, a new one on each call, so a test can change its own
 * without affecting another. The live and results sets come from one helper that takes just the
 * two host names, so an edit there reaches the expected pages of both.
 */
#include "tests/support/test_site.hpp"

namespace test_support {

platform::site_settings test_site() {
    platform::site_settings s;
    s.score_site_base = u"http://127.0.0.1:9/score/";
    s.odds_site_base = u"http://127.0.0.1:9/odds/";
    s.score_site_host = u"Score.Example.com";
    s.own_site_host = u"www.site.test";
    s.seller_site_url = u"http://127.0.0.1:9/seller/";
    s.counter_script_url = u"http://127.0.0.1:9/counter.js";
    s.flash_download_url = u"http://127.0.0.1:9/cabs/swflash.cab#version=6,0,0,0";
    s.seller_contact_qq = u"12345";
    s.seller_contact_phone = u"010-1234567";
    // The braces are stored literally here; no host is filled in at this point.
    s.copyright_line = u"Copyright {host}";
    s.odds_notice_1 = u"odds taken from another site.";
    s.odds_notice_2 = u"another odds site can be named.";
    return s;
}

namespace {

// What the live and results pages' expected pages share.
platform::site_settings layout_test_site(std::u16string_view score_site_host, std::u16string_view own_site_host) {
    // The odds addresses, odds notices and Flash address are not assigned below, so they keep
    // whatever a default site_settings holds.
    platform::site_settings s;
    s.score_site_base = u"http://127.0.0.1:9/score/";
    s.score_site_host = score_site_host;
    s.own_site_host = own_site_host;
    s.seller_site_url = u"http://seller.site.test/";
    s.counter_script_url = u"http://counter.site.test/c.js";
    s.seller_contact_qq = u"12345";
    s.seller_contact_phone = u"010-1234";
    s.copyright_line = u"Copyright {host} all rights";
    return s;
}

}  // namespace

platform::site_settings live_test_site() { return layout_test_site(u"score.upstream.test", u"live.site.test"); }

platform::site_settings results_test_site() {
    // The capitals differ from the live set's host, so an exact comparison treats the two as
    // different.
    platform::site_settings s = layout_test_site(u"Score.Upstream.test", u"results.site.test");
    // Set after the shared helper returns, so the live settings keep the default banner.
    s.component_banner = u"<!--component banner-->";
    return s;
}

}  // namespace test_support
