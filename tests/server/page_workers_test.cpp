// The page workers: as many pages run at once as the cap allows, the rest
// wait in line and run as workers come free, and join runs what is in line.

#include "server/page_workers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Pages that hold their worker until let go, counting how many run at once.
class held_pages {
public:
    std::function<void()> page() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++running_;
            most_at_once_ = std::max(most_at_once_, running_);
            changed_.notify_all();
            changed_.wait(lock, [&] { return let_go_; });
            --running_;
            ++done_;
            changed_.notify_all();
        };
    }
    bool wait_for_running(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return running_ == count; });
    }
    void let_go() {
        const std::lock_guard lock(mutex_);
        let_go_ = true;
        changed_.notify_all();
    }
    int done() {
        const std::lock_guard lock(mutex_);
        return done_;
    }
    int most_at_once() {
        const std::lock_guard lock(mutex_);
        return most_at_once_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    int most_at_once_ = 0;
    int done_ = 0;
    bool let_go_ = false;
};

TEST(page_workers, runs_up_to_the_cap_at_once_and_the_rest_in_turn) {
    held_pages pages;
    server::page_workers workers(3);
    for (int i = 0; i < 5; ++i) {
        workers.post(pages.page());
    }
    ASSERT_TRUE(pages.wait_for_running(3));
    pages.let_go();
    workers.join();
    EXPECT_EQ(pages.done(), 5);
    EXPECT_EQ(pages.most_at_once(), 3);
}

TEST(page_workers, idle_workers_take_later_pages) {
    server::page_workers workers(2);
    std::atomic<int> ran = 0;
    for (int round = 0; round < 50; ++round) {
        workers.post([&] { ++ran; });
        for (int waited = 0; ran.load() <= round && waited < 10000; ++waited) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ASSERT_EQ(ran.load(), round + 1);
    }
    workers.join();
}

}  // namespace
