#pragma once
// A load of many client connections, one thread each, every connection
// sending its requests one after the other on kept-alive connections. Each
// answer is checked as it comes, so that only counts and the first problems
// are kept, not the bodies.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/client.hpp"

namespace reliability {

struct load_plan {
    unsigned short port = 0;
    std::size_t connections = 1;
    // Requests in all; 0 keeps going until stop() or until connections
    // are refused.
    std::size_t requests = 0;
    // The target of request number i.
    std::function<std::string(std::size_t)> target;
    // What is wrong with the whole answer to request i; "" when nothing.
    std::function<std::string(std::size_t, const response_read&)> check;
    std::chrono::milliseconds answer_limit{30000};
};

struct load_report {
    std::size_t sent = 0;
    std::size_t answered = 0;  // whole and right
    std::size_t wrong = 0;     // whole, and the check found a problem
    std::size_t closed_before_answer = 0;
    std::size_t cut_short = 0;
    std::size_t timed_out = 0;
    std::size_t refused = 0;  // connections refused
    std::vector<std::size_t> answered_requests;
    std::vector<std::string> problems;  // the first few

    std::string summary() const;
};

class load {
public:
    explicit load(load_plan plan);
    // Stops and waits for the connections.
    ~load();
    load(const load&) = delete;
    load& operator=(const load&) = delete;

    std::size_t answered_so_far() const { return answered_.load(); }
    // Waits until `count` requests have been answered or `limit` ran out.
    bool wait_for_answers(std::size_t count, std::chrono::milliseconds limit) const;
    // The connections send no new request after the one they are in.
    void stop() { stopping_ = true; }
    // Waits for every connection to end (after stop(), after the last
    // request, or once refused) and reports.
    load_report finish();

private:
    void run_connection();
    void record(std::size_t request, const response_read& read);

    const load_plan plan_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> answered_{0};
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    load_report report_;
    std::vector<std::thread> threads_;
};

}  // namespace reliability
