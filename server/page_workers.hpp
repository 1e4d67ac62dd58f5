#pragma once
// The page workers: threads that run pages one at a time. A page blocks
// its thread while it waits on its upstream, so the threads are many and
// light: a worker starts when a page arrives and none is idle, up to the
// cap, and then stays for the next pages; each has a small stack. As many
// pages wait on their upstreams at once as there are workers, and an
// idle site holds only the workers its busiest moment needed. Past the cap
// pages wait in line for a worker.

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace server {

class page_workers {
public:
    explicit page_workers(std::size_t most);
    ~page_workers();
    page_workers(const page_workers&) = delete;
    page_workers& operator=(const page_workers&) = delete;

    void post(std::function<void()> page);
    // Runs the pages in line, then ends every worker.
    void join();

private:
    static void* work(void* self);
    bool start_worker();  // false when no thread can be had

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> waiting_;
    std::vector<pthread_t> threads_;
    std::size_t idle_ = 0;
    bool joining_ = false;
};

}  // namespace server
