#include "platform/host/page_settings.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/host/page_locals.hpp"

namespace platform {

namespace {

// The latest published set, under the mutex; its generation moves with
// each publication, so that a thread sees a new set by one atomic load.
struct publication {
    std::mutex mutex;
    settings_snapshot latest = std::make_shared<const page_settings>();
    std::atomic<std::uint64_t> generation = 1;
};

publication& published() {
    static publication p;
    return p;
}

// Each thread keeps a copy of its own of the latest set: page views pin
// it by a reference count that no other thread touches, and what site()
// gave outside a page stays valid until this thread takes a newer set.
struct thread_copy {
    std::uint64_t generation = 0;
    settings_snapshot settings;
};
thread_local thread_copy own;

const settings_snapshot& latest_on_this_thread() {
    publication& p = published();
    const std::uint64_t now = p.generation.load(std::memory_order_acquire);
    if (own.generation != now) {
        std::lock_guard lock(p.mutex);
        own.settings = std::make_shared<const page_settings>(*p.latest);
        own.generation = p.generation.load(std::memory_order_relaxed);
    }
    return own.settings;
}

const page_settings& current() {
    if (const settings_snapshot& pinned = current_page_locals().settings) {
        return *pinned;
    }
    return *latest_on_this_thread();
}

}  // namespace

const site_settings& site() { return current().site; }
const fetch_settings& fetch() { return current().fetch; }

settings_snapshot published_settings() { return latest_on_this_thread(); }

void publish_settings(page_settings settings) {
    publication& p = published();
    std::lock_guard lock(p.mutex);
    p.latest = std::make_shared<const page_settings>(std::move(settings));
    p.generation.fetch_add(1, std::memory_order_release);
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
