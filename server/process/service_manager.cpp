#include "server/process/service_manager.hpp"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>

namespace server::service_manager {

void ready() { sd_notify(0, "READY=1"); }

// Newer service managers match the reload to its signal by the moment it
// began.
void reloading() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long usec = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    sd_notify(0, ("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(usec)).c_str());
}

void stopping() { sd_notify(0, "STOPPING=1"); }

std::optional<std::chrono::milliseconds> watchdog_beat_interval() {
    std::uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0) {
        return std::nullopt;
    }
    return std::max(std::chrono::milliseconds(1),
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec / 2)));
}

void watchdog_beat() { sd_notify(0, "WATCHDOG=1"); }

}  // namespace server::service_manager
