#pragma once
// Run-time failures as the pages see them: a number and a description.
// A failing step throws; the routine's error handler catches it.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace platform {

enum failure_number : std::int32_t {
    invalid_argument_number = 5,
    overflow_number = 6,
    type_mismatch_number = 13,
    object_not_set_number = 91,
    invalid_null_number = 94,
    cannot_create_object_number = 429,
    member_not_supported_number = 438,
    quiet_stop_number = -19691969,
};

class failure : public std::runtime_error {
public:
    failure(std::int32_t number, std::u16string description);

    std::int32_t number() const { return number_; }
    const std::u16string& description() const { return description_; }

private:
    std::int32_t number_;
    std::u16string description_;
};

// The system's own failures, with their usual descriptions.
[[noreturn]] void fail(failure_number number);

}  // namespace platform
