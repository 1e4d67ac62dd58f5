/*
 * Runs a load plan on client threads: each takes the next number from a shared counter, sends that
 * request, reads the answer and files the outcome in one report under a mutex. A separate atomic
 * count of right answers lets wait_for_answers() poll progress without that mutex. finish() joins
 * the threads before it copies the report, so a plan without a request limit blocks there until
 * stop() is called or the connections are refused.
 */
#include "tests/reliability/load.hpp"

#include <optional>

namespace reliability {

namespace {
constexpr std::size_t problems_kept = 10;
}  // namespace

std::string load_report::summary() const {
    std::string out = std::to_string(sent) + " sent, " + std::to_string(answered) + " answered, " +
                      std::to_string(wrong) + " wrong, " + std::to_string(closed_before_answer) +
                      " closed before an answer, " + std::to_string(cut_short) + " cut short, " +
                      std::to_string(timed_out) + " timed out, " + std::to_string(refused) + " refused";
    for (const std::string& problem : problems) {
        out += "\n  " + problem;
    }
    return out;
}

load::load(load_plan plan) : plan_(std::move(plan)) {
    for (std::size_t i = 0; i < plan_.connections; ++i) {
        threads_.emplace_back([this] { run_connection(); });
    }
}

// After finish() the list of threads is empty and nothing is left to join. Otherwise a thread in
// the middle of a request first gets its answer or runs into the answer limit.
load::~load() {
    stop();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

// Answers that the check rejects do not count here. If the threads end early, the wait still lasts
// until the limit.
bool load::wait_for_answers(std::size_t count, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (answered_ < count) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

load_report load::finish() {
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    std::lock_guard lock(mutex_);
    return report_;
}

void load::run_connection() {
    std::optional<client_socket> connection;
    while (!stopping_) {
        // Taking the number and raising the counter is one atomic step, so no two threads send the
        // same request. With 3 requests, 0, 1 and 2 are sent and a thread that draws 3 returns.
        const std::size_t request = next_++;
        if (plan_.requests != 0 && request >= plan_.requests) {
            return;
        }
        if (!connection) {
            connection = client_socket::connect(plan_.port);
            if (!connection) {
                // The number drawn is given up unsent, so the report's sent count can stay below
                // the plan's requests.
                std::lock_guard lock(mutex_);
                ++report_.refused;
                return;
            }
        }
        {
            // Counted before the send, so a request whose send fails is still in the total.
            std::lock_guard lock(mutex_);
            ++report_.sent;
        }
        response_read read;
        if (connection->send(get_request(plan_.target(request)))) {
            read = connection->read_response(plan_.answer_limit);
        } else {
            read.end = ending::closed_before_answer;
        }
        record(request, read);
        // After a timeout or a broken answer, late bytes on the old connection could be taken for
        // the next request's answer, so the next round connects afresh.
        if (read.end != ending::answered || !read.keep_alive) {
            connection.reset();
        }
    }
}

void load::record(std::size_t request, const response_read& read) {
    std::string problem;
    if (read.end == ending::answered) {
        // The check runs before the lock is taken, so threads do not wait for each other while
        // bodies are searched.
        problem = plan_.check(request, read);
    } else {
        problem = name_of(read.end);
    }
    std::lock_guard lock(mutex_);
    switch (read.end) {
    case ending::answered:
        if (problem.empty()) {
            ++report_.answered;
            report_.answered_requests.push_back(request);
            ++answered_;
            return;
        }
        ++report_.wrong;
        break;
    case ending::closed_before_answer: ++report_.closed_before_answer; break;
    case ending::cut_short: ++report_.cut_short; break;
    case ending::timed_out: ++report_.timed_out; break;
    }
    if (report_.problems.size() < problems_kept) {
        report_.problems.push_back(plan_.target(request) + ": " + problem);
    }
}

}  // namespace reliability
