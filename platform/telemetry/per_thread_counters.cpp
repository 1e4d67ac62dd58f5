#include "platform/telemetry/per_thread_counters.hpp"

namespace platform {

namespace {
std::atomic<bool> counting_on = false;
}  // namespace

void start_counting() { counting_on.store(true, std::memory_order_relaxed); }

bool counting() { return counting_on.load(std::memory_order_relaxed); }

}  // namespace platform
