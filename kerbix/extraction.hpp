#pragma once
// The marker extraction engine: cuts one region out of a text by text
// markers, in extraction types 0, 1 and 2. Texts are scanned in place; the
// only copy made is the result.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant.hpp"

namespace kerbix {

struct extraction_inputs {
    platform::variant inputStr, inputTag1, inputNum1, inputPos1, inputTag1Tag;
    platform::variant inputTag2, inputNum2, inputPos2, inputTag2Tag, inputType;
};

struct extraction_state {
    extraction_inputs in;
    std::optional<std::u16string> result;  // unset before the first manage
    std::optional<std::int32_t> start;     // 1-based; kept between calls
    std::optional<std::int32_t> end;       // one past the region (type 2)
};

// Recomputes state.result from state.in; may raise failure 5 (negative
// length in types 0 and 1) or the failure of converting inputType.
void manage(extraction_state& state);

// The result, with the banner appended when it has 2001 characters or more.
std::u16string output(const extraction_state& state, std::u16string_view banner);

}  // namespace kerbix
