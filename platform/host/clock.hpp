#pragma once
// The server's local clock as the pages read it. The host may set another
// clock (tests set fixed readings).

#include <ctime>
#include <functional>

namespace platform {

using clock_reading = std::function<std::tm()>;

std::tm local_time();
// An empty function restores the system clock.
void set_clock(clock_reading reading);

}  // namespace platform
