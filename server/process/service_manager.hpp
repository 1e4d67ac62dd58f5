#pragma once
// What the service manager is told of the server's state, through
// sd_notify: ready once the listeners are open, reloading and ready again
// around a reload, stopping at a stop, and the watchdog's beat while every
// I/O loop turns. Without NOTIFY_SOCKET in the environment nothing is sent.

#include <chrono>
#include <optional>

namespace server::service_manager {

void ready();
void reloading();
void stopping();

// Half the watchdog's time limit when the service manager keeps one for
// this process: the interval at which its loops should beat.
std::optional<std::chrono::milliseconds> watchdog_beat_interval();
void watchdog_beat();

}  // namespace server::service_manager
