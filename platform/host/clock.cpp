#include "platform/host/clock.hpp"

#include <mutex>

namespace platform {

namespace {
std::mutex clock_mutex;
clock_reading current_clock;

std::tm system_local_time() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}
}  // namespace

std::tm local_time() {
    std::lock_guard lock(clock_mutex);
    return current_clock ? current_clock() : system_local_time();
}

void set_clock(clock_reading reading) {
    std::lock_guard lock(clock_mutex);
    current_clock = std::move(reading);
}

}  // namespace platform
