#pragma once
// The marker extraction engine: cuts one region out of a text by text
// markers, in extraction types 0, 1 and 2. Texts are scanned in place; the
// only copy made is the result. Positions are 1-based and count UTF-16
// units; 0 means not found.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/object/variant.hpp"

namespace kerbix {

// The ten inputs as the setters stored them, unchecked.
struct extraction_inputs {
    platform::variant inputStr, inputTag1, inputNum1, inputPos1, inputTag1Tag;
    platform::variant inputTag2, inputNum2, inputPos2, inputTag2Tag, inputType;
};

class extraction {
public:
    extraction_inputs in;

    // Recomputes the result from the inputs, making it unset first. Raises
    // failure 5 for a negative region length in types 0 and 1, and the
    // failure of converting inputType to a 16-bit integer.
    void manage();

    // The result as text (unset reads as empty text), with `banner`
    // appended when it has 2001 characters or more.
    platform::variant output(std::u16string_view banner) const;

    // A part of a text, kept as a view with the text it lies in: the result
    // is copied out of the scanned text only when it is read. Of a text
    // searched as its code page 936 bytes, the view is of those bytes.
    struct region {
        platform::variant text;
        const platform::gbk_text* held = nullptr;  // text's, when searched as bytes
        std::u16string_view part;                  // unless held
        std::string_view bytes;                    // if held
        std::size_t size = 0;                      // in UTF-16 units
    };

private:
    region type_0();
    region type_1();
    region type_2();
    // Types 0 and 1 alike: both markers searched from the start of the text.
    enum class markers { in_region, outside_region };
    region between_markers(markers kept);

    std::optional<region> result_;       // unset before the first manage
    std::optional<std::int64_t> start_;  // kept between calls
    std::optional<std::int64_t> end_;    // one past the region; kept between calls
};

}  // namespace kerbix
