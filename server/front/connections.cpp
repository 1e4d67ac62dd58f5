#include "server/front/connections.hpp"

namespace server {

void connections::add(const std::shared_ptr<session>& connection) {
    std::lock_guard lock(mutex_);
    open_.emplace(connection.get(), connection);
}

void connections::remove(const session* connection) {
    {
        std::lock_guard lock(mutex_);
        open_.erase(connection);
    }
    closed_.notify_all();
}

std::size_t connections::count() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

std::vector<std::shared_ptr<session>> connections::open() const {
    std::vector<std::shared_ptr<session>> list;
    std::lock_guard lock(mutex_);
    for (const auto& [key, connection] : open_) {
        if (std::shared_ptr<session> alive = connection.lock()) {
            list.push_back(std::move(alive));
        }
    }
    return list;
}

bool connections::wait_until_none(std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return closed_.wait_for(lock, limit, [this] { return open_.empty(); });
}

}  // namespace server
