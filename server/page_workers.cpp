/*
 * Runs posted pages on at most most_ threads, started as they are needed. A page goes to an idle
 * worker, else to a new thread, else into the queue, which workers look at before they go idle.
 * One mutex guards the lists, the joining flag and the pages handed to workers.
 */
#include "server/page_workers.hpp"

#include <memory>
#include <system_error>

namespace server {

namespace {

// Pages, ICU and libcurl stay far below this; a thread that went past it
// would meet the guard page, not another thread's stack.
constexpr std::size_t worker_stack_bytes = 512 * 1024;

}  // namespace

page_workers::page_workers(std::size_t most) : most_(most) {}

page_workers::~page_workers() { join(); }

void page_workers::post(std::function<void()> page) {
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
        // Taken off the idle list under the lock, so that no second page can be given to the same
        // worker.
        worker* taker = idle_.back();
        idle_.pop_back();
        taker->page = std::move(page);
        lock.unlock();
        taker->given.notify_one();
        return;
    }
    if (threads_.size() < most_ && start_worker(page)) {
        return;
    }
    waiting_.push_back(std::move(page));
}

// Called with mutex_ held. On a false return `page` holds the page again, so that post can queue
// it.
bool page_workers::start_worker(std::function<void()>& page) {
    auto made = std::make_unique<worker>();
    made->workers = this;
    made->page = std::move(page);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, &page_workers::work, made.get());
    pthread_attr_destroy(&attributes);
    if (failed) {
        page = std::move(made->page);
        // Out of threads: the workers there are take the page in turn.
        if (threads_.empty()) {
            // With no worker at all, a queued page would have nobody to take it.
            throw std::system_error(failed, std::generic_category(), "cannot start a page worker");
        }
        return false;
    }
    made.release();  // the thread owns it now
    threads_.push_back(thread);
    return true;
}

void* page_workers::work(void* self) {
    const std::unique_ptr<worker> own(static_cast<worker*>(self));
    own->workers->run(*own);
    return nullptr;
}

void page_workers::run(worker& self) {
    // A new thread waits here until post lets go of the lock, by which time it is listed in
    // threads_.
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!self.page) {
            // The queue comes before joining_, so pages still in line are run before the workers
            // end.
            if (!waiting_.empty()) {
                self.page = std::move(waiting_.front());
                waiting_.pop_front();
            } else if (joining_) {
                return;
            } else {
                idle_.push_back(&self);
                self.given.wait(lock, [&] { return self.page || joining_; });
                // The page is tested rather than joining_, so one handed over just before the join
                // still runs.
                if (!self.page) {
                    return;
                }
            }
        }
        std::function<void()> page = std::move(self.page);
        // A moved-from std::function need not be empty, and the test at the top of the loop relies
        // on it.
        self.page = nullptr;
        lock.unlock();
        page();
        lock.lock();
    }
}

void page_workers::join() {
    std::vector<pthread_t> threads;
    {
        const std::lock_guard lock(mutex_);
        joining_ = true;
        // Leaves threads_ empty, so the destructor's join after an earlier one has no thread to
        // join twice.
        threads.swap(threads_);
        for (worker* waiting : idle_) {
            waiting->given.notify_one();
        }
        idle_.clear();
    }
    // Outside the lock, which the workers need in order to finish.
    for (pthread_t thread : threads) {
        pthread_join(thread, nullptr);
    }
}

}  // namespace server
