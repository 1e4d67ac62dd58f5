#pragma once
// The value type of every by-name call: empty, null, boolean, 16- and 32-bit
// integers, double, text, byte array or object. Text is UTF-16 (positions and
// lengths count UTF-16 units) and shared: copying a variant never copies a
// page of text. A text read from code page 936 bytes that encode back to
// themselves may be held as those bytes (gbk_text), decoded when it is read.
// A text that lasts as long as the process (a literal, a constant table's
// text) may be held as a view of it: making and copying such a value costs
// no allocation and no reference count.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/io/bytes.hpp"

namespace platform {

class object;
class gbk_text;
using object_ref = std::shared_ptr<object>;

using shared_text = std::shared_ptr<const std::u16string>;

class variant {
public:
    enum class kind { empty, null, boolean, i16, i32, dbl, text, bytes, object };

    variant() = default;
    static variant null();
    variant(bool value) : v_(value) {}
    variant(std::int16_t value) : v_(value) {}
    variant(std::int32_t value) : v_(value) {}
    variant(double value) : v_(value) {}
    variant(std::u16string value);
    variant(std::u16string_view value) : variant(std::u16string(value)) {}
    variant(const char16_t* value) : variant(std::u16string(value)) {}
    variant(shared_text value);
    variant(std::shared_ptr<const gbk_text> value) : v_(std::move(value)) {}
    variant(bytes value);
    variant(shared_bytes value);  // none is an empty array
    variant(object_ref value) : v_(std::move(value)) {}
    // `text` must outlive every copy of the value.
    static variant fixed(std::u16string_view text);

    kind type() const { return v_.index() >= gbk_text_index ? kind::text : static_cast<kind>(v_.index()); }
    bool is_empty() const { return type() == kind::empty; }
    bool is_null() const { return type() == kind::null; }
    bool is_text() const { return type() == kind::text; }
    // Empty, or text of no characters.
    bool is_empty_text() const;

    // The text of a text value without a copy; other kinds fail with 13.
    std::u16string_view text() const;
    // The shared text of a text value, or the value converted to text.
    shared_text to_shared_text() const;
    // The text of a value held as its code page 936 bytes, read or not yet;
    // nullptr for every other value.
    const gbk_text* as_gbk_text() const;
    // Numbers as plain decimal digits, booleans as True/False, empty as "".
    std::u16string to_text() const;
    // Empty gives 0; numbers and numeric text round half to even; out of
    // range is 6, non-numeric text 13, null 94.
    std::int16_t to_i16() const;
    std::int32_t to_i32() const;
    double to_double() const;
    const bytes& as_bytes() const;  // 13 unless a byte array
    const shared_bytes& as_shared_bytes() const;  // the same, shared
    const object_ref& as_object() const;  // 91 when empty or nothing, 13 otherwise

private:
    struct null_t {};
    // The text of a text value of any kind, or nothing.
    std::optional<std::u16string_view> text_if() const;

    // After the kinds in their order: two more kinds of text.
    static constexpr std::size_t gbk_text_index = 9;
    std::variant<std::monostate, null_t, bool, std::int16_t, std::int32_t, double, shared_text,
                 shared_bytes, object_ref, std::shared_ptr<const gbk_text>, std::u16string_view>
        v_;
};

// A 16-bit integer argument, as pages pass counts and types.
inline variant i16(std::int16_t value) { return variant(value); }

}  // namespace platform
