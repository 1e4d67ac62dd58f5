#pragma once
// The open client connections: counted against the connection cap, and
// reached all at once when the server stops.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace server {

class session;

class connections {
public:
    void add(const std::shared_ptr<session>& connection);
    void remove(const session* connection);
    std::size_t count() const;
    // The connections open now; those that close meanwhile are left out.
    std::vector<std::shared_ptr<session>> open() const;
    // True when the last one closed before `limit` ran out.
    bool wait_until_none(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable closed_;
    std::unordered_map<const session*, std::weak_ptr<session>> open_;
};

}  // namespace server
