#pragma once
// The page workers: threads that run pages one at a time. A page blocks
// its thread while it waits on its upstream, so the threads are many and
// light: a worker starts when a page arrives and none is idle, up to the
// cap, and then stays for the next pages; each has a small stack. As many
// pages wait on their upstreams at once as there are workers, and an
// idle site holds only the workers its busiest moment needed. Past the cap
// pages wait in line for a worker. A page goes to the worker that went
// idle last, whose stack and data are still in the processor's caches.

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
    struct worker {
        page_workers* workers = nullptr;
        std::condition_variable given;
        std::function<void()> page;  // handed over while it waits
    };

    static void* work(void* self);
    bool start_worker(std::function<void()>& page);  // false when no thread can be had
    void run(worker& self);

    const std::size_t most_;
    std::mutex mutex_;
    std::deque<std::function<void()>> waiting_;
    std::vector<worker*> idle_;  // the last to go idle at the back
    std::vector<pthread_t> threads_;
    bool joining_ = false;
};

}  // namespace server
