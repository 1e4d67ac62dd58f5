#pragma once
// The pages of one I/O thread, each run as a fiber on the thread's loop. A
// page is written as a straight sequence of steps; where it waits for its
// upstream it suspends, and the thread serves other connections and pages
// until the fetch ends, so that a thousand pages can wait at once
// without a thread each. Up to `most` pages are under way on a thread at
// once; the others wait in line. Each page finds its own host objects
// whenever it runs: its locals are made current at every switch. They hold
// the settings published when the page started, which it reads to its end
// whatever a reload publishes meanwhile.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include "platform/host/page_locals.hpp"
#include "platform/upstream/client.hpp"

namespace server {

class page_fibers : public platform::page_host {
public:
    // Made on the I/O thread that runs `io`, which it serves from then on.
    page_fibers(boost::asio::io_context& io, std::size_t most);
    // Pages still waiting (the server stopping past its grace) are ended:
    // their fetches are dropped, and their stacks unwind.
    ~page_fibers() override;
    page_fibers(const page_fibers&) = delete;
    page_fibers& operator=(const page_fibers&) = delete;

    // The page fibers of the calling I/O thread.
    static page_fibers& of_this_thread();

    // Starts a page from the loop (never from inside a page).
    void start(std::function<void()> page);

    // The time the running page has waited on its own upstream fetches;
    // none when it made none.
    std::optional<std::chrono::steady_clock::duration> upstream_time_of_running_page() const;

    resumption resumption_of_running_page() override;
    void suspend() override;
    platform::upstream_result fetch(platform::upstream_request request) override;

private:
    struct running;

    // Stacks are kept for the next pages: a new one costs system calls, and
    // a fault for each of its pages that a page touches.
    class stack_pool {
    public:
        explicit stack_pool(std::size_t bytes) : make_(bytes) {}
        ~stack_pool();
        stack_pool(const stack_pool&) = delete;
        stack_pool& operator=(const stack_pool&) = delete;
        boost::context::stack_context allocate();
        void deallocate(boost::context::stack_context& stack) noexcept;

    private:
        boost::context::protected_fixedsize_stack make_;
        std::vector<boost::context::stack_context> spare_;
    };
    // Also tells the page which stack it was given.
    struct pooled_stack {
        stack_pool* pool;
        boost::context::stack_context* given;
        boost::context::stack_context allocate() { return *given = pool->allocate(); }
        void deallocate(boost::context::stack_context& stack) noexcept { pool->deallocate(stack); }
    };

    void launch(std::function<void()> page);
    void resume(running& page);
    void enter(running& page, bool unwind);
    void end(running& page);
    void show_counts() const;

    boost::asio::io_context& io_;
    const std::size_t most_;
    // The thread's upstream client; gone before the pages that wait on it.
    std::optional<platform::upstream_client> upstream_;
    stack_pool stacks_;
    std::vector<std::unique_ptr<running>> under_way_;
    std::vector<std::unique_ptr<running>> ended_;  // kept for the next pages
    std::deque<std::function<void()>> waiting_;
    running* current_ = nullptr;
};

}  // namespace server
