#include "platform/settings.hpp"

#include <atomic>

#include "platform/page_locals.hpp"

namespace platform {

namespace {

std::atomic<settings_snapshot>& published() {
    static std::atomic<settings_snapshot> latest{std::make_shared<const page_settings>()};
    return latest;
}

// Outside a page, the snapshot last read on this thread stays alive until
// this thread reads a newer one, so that what site() gave stays valid while
// another thread publishes.
thread_local settings_snapshot followed;

const page_settings& current() {
    if (const settings_snapshot& pinned = current_page_locals().settings) {
        return *pinned;
    }
    settings_snapshot latest = published().load(std::memory_order_acquire);
    if (latest != followed) {
        followed = std::move(latest);
    }
    return *followed;
}

}  // namespace

const site_settings& site() { return current().site; }
const fetch_settings& fetch() { return current().fetch; }

settings_snapshot published_settings() { return published().load(std::memory_order_acquire); }

void publish_settings(page_settings settings) {
    published().store(std::make_shared<const page_settings>(std::move(settings)), std::memory_order_release);
}

void set_site(site_settings settings) {
    page_settings next = *published_settings();
    next.site = std::move(settings);
    publish_settings(std::move(next));
}

void set_fetch(fetch_settings settings) {
    page_settings next = *published_settings();
    next.fetch = settings;
    publish_settings(std::move(next));
}

}  // namespace platform
