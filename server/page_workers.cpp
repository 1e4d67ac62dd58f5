#include "server/page_workers.hpp"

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
    waiting_.push_back(std::move(page));
    if (waiting_.size() > idle_ && threads_.size() < most_ && start_worker()) {
        return;
    }
    lock.unlock();
    arrived_.notify_one();
}

bool page_workers::start_worker() {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, worker_stack_bytes);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attributes, &page_workers::work, this);
    pthread_attr_destroy(&attributes);
    if (failed) {
        // Out of threads: the workers there are take the page in turn.
        if (threads_.empty()) {
            throw std::system_error(failed, std::generic_category(), "cannot start a page worker");
        }
        return false;
    }
    threads_.push_back(thread);
    return true;
}

void* page_workers::work(void* self) {
    auto& workers = *static_cast<page_workers*>(self);
    std::unique_lock lock(workers.mutex_);
    for (;;) {
        ++workers.idle_;
        workers.arrived_.wait(lock, [&] { return !workers.waiting_.empty() || workers.joining_; });
        --workers.idle_;
        if (workers.waiting_.empty()) {
            return nullptr;
        }
        std::function<void()> page = std::move(workers.waiting_.front());
        workers.waiting_.pop_front();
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
        threads.swap(threads_);
    }
    arrived_.notify_all();
    for (pthread_t thread : threads) {
        pthread_join(thread, nullptr);
    }
}

}  // namespace server
