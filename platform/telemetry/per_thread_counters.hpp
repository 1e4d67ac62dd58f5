#pragma once
// Counts that the I/O threads move at every request and fetch and that a
// scrape sums. Each thread counts into a block of its own: a count is a
// relaxed load and store of a word that no other thread writes, with no
// locked instruction. The scrape reads the blocks of every thread, which is why the words are
// atomic at all. Blocks stay for the process's life, so that a sum never
// goes back when a thread ends.

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Nothing is counted until the server offers its figures to a scraper
// (admin_listen), so that a server without it pays nothing for them.
void start_counting();
bool counting();

// Moved by its own thread only; read by any.
class thread_counter {
public:
    void add(std::uint64_t n = 1) {
        value_.store(value_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    void set(std::uint64_t n) { value_.store(n, std::memory_order_relaxed); }
    std::uint64_t value() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> value_{0};
};

// Upper bounds of the duration buckets, in seconds as the exposition
// writes them and in microseconds as they are counted: from a page served
// out of kept connections to one that waits out a fetch time limit.
inline constexpr std::array<const char*, 11> duration_bounds_text = {
    "0.005", "0.01", "0.025", "0.05", "0.1", "0.25", "0.5", "1", "2.5", "5", "10"};
inline constexpr std::array<std::int64_t, 11> duration_bounds_us = {
    5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000, 2500000, 5000000, 10000000};

// A thread's durations in their buckets (not cumulative; the last holds
// those past every bound) and their sum.
struct duration_counts {
    std::array<thread_counter, duration_bounds_us.size() + 1> buckets;
    thread_counter sum_us;

    void observe(std::chrono::steady_clock::duration taken) {
        const std::int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(taken).count();
        std::size_t bucket = 0;
        while (bucket < duration_bounds_us.size() && us > duration_bounds_us[bucket]) {
            ++bucket;
        }
        buckets[bucket].add();
        sum_us.add(static_cast<std::uint64_t>(us));
    }
};

// Durations summed over the threads.
struct duration_sums {
    std::array<std::uint64_t, duration_bounds_us.size() + 1> buckets{};
    std::uint64_t sum_us = 0;

    void add(const duration_counts& counts) {
        for (std::size_t i = 0; i < buckets.size(); ++i) {
            buckets[i] += counts.buckets[i].value();
        }
        sum_us += counts.sum_us.value();
    }
    std::uint64_t count() const {
        std::uint64_t all = 0;
        for (std::uint64_t n : buckets) {
            all += n;
        }
        return all;
    }
};

// The blocks of `Counts`, one per thread that counted, made at its first
// count. One set per kind of Counts; use it from the one source file that
// owns that kind.
template <class Counts>
class per_thread {
public:
    static Counts& mine() {
        thread_local Counts* own = nullptr;
        if (!own) {
            own = add_block();
        }
        return *own;
    }

    template <class Visit>
    static void each(Visit&& visit) {
        std::lock_guard lock(mutex());
        for (const std::unique_ptr<Counts>& block : blocks()) {
            visit(static_cast<const Counts&>(*block));
        }
    }

private:
    static Counts* add_block() {
        std::lock_guard lock(mutex());
        return blocks().emplace_back(std::make_unique<Counts>()).get();
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::unique_ptr<Counts>>& blocks() {
        static std::vector<std::unique_ptr<Counts>> all;
        return all;
    }
};

}  // namespace platform
