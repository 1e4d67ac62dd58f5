#pragma once
// The settings that pages and components read. The server publishes them
// from its settings file at start-up and again at each reload; tests set
// their own. A page view reads one snapshot from its start to its end: the
// page host pins the one published when the view starts, so a reload
// changes the views that start after it and never one in flight. Code that
// runs no page reads the latest published snapshot. Defaults name no real
// party.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

struct site_settings {
    std::u16string score_site_base = u"http://127.0.0.1:8081/score/";
    std::u16string odds_site_base = u"http://127.0.0.1:8081/odds/";
    std::u16string score_site_host = u"score.example.com";
    std::u16string own_site_host = u"www.example.com";
    std::u16string seller_site_url = u"http://www.example.com/";
    std::u16string counter_script_url = u"http://counter.example.com/counter.js";
    std::u16string flash_download_url = u"http://download.example.com/flash/swflash.cab";
    std::u16string seller_contact_qq = u"10000";
    std::u16string seller_contact_phone = u"000-00000000";
    std::u16string component_banner =
        u"<!--kerbix 1.0 提取组件 作者:示例 联系QQ:10000 示例公司 www.example.com "
        u"承接程序开发、网站建设、数据库开发 欢迎提出意见-->";
    std::u16string copyright_line = u"版权所有 {host}";
    std::u16string odds_notice_1 = u"本页赔率取自其他网站的赔率数据，本系统500元/套，不保证长期稳定提供服务。";
    std::u16string odds_notice_2 = u"一旦对方网站发觉，客户可另行指定其他赔率网站取用赔率。";
};

struct fetch_settings {
    std::int64_t connect_timeout_ms = 10000;
    std::int64_t timeout_ms = 30000;
    std::int64_t max_bytes = 16777216;
    // Identical fetches in flight at the same moment share one upstream
    // request; off, every fetch makes its own.
    bool coalesce = false;
    // An https upstream's certificate must chain to the system's trust
    // store and name the host; off, any certificate is taken.
    bool tls_verify = true;
};

// One published set, never changed once published.
struct page_settings {
    site_settings site;
    fetch_settings fetch;
};

using settings_snapshot = std::shared_ptr<const page_settings>;

// The running page's snapshot, or the latest published one.
const site_settings& site();
const fetch_settings& fetch();

// The latest published snapshot, for a page host to pin at a view's start.
settings_snapshot published_settings();
// Replaces the published snapshot at once, from any thread.
void publish_settings(page_settings settings);
// Publish a copy of the latest snapshot with one part replaced.
void set_site(site_settings settings);
void set_fetch(fetch_settings settings);

}  // namespace platform
