#include "platform/object/variant.hpp"

#include <charconv>
#include <cmath>

#include "platform/object/failure.hpp"
#include "platform/object/object.hpp"
#include "platform/text/gbk_text.hpp"

namespace platform {

variant variant::null() {
    variant v;
    v.v_ = null_t{};
    return v;
}

variant variant::fixed(std::u16string_view text) {
    variant v;
    v.v_ = text;
    return v;
}

// Empty texts are all the one constant: none costs an allocation.
variant::variant(std::u16string value) {
    if (value.empty()) {
        v_ = std::u16string_view();
    } else {
        v_ = std::make_shared<const std::u16string>(std::move(value));
    }
}

variant::variant(shared_text value) {
    if (value) {
        v_ = std::move(value);
    } else {
        v_ = std::u16string_view();
    }
}

namespace {
// Every fetch and every HTTP client starts with an empty body: they share
// one empty array of their thread rather than each allocating its own.
shared_bytes empty_bytes() {
    thread_local const shared_bytes empty = std::make_shared<const bytes>();
    return empty;
}
}  // namespace

variant::variant(bytes value) : v_(value.empty() ? empty_bytes() : std::make_shared<const bytes>(std::move(value))) {}

variant::variant(shared_bytes value) : v_(value ? std::move(value) : empty_bytes()) {}

bool variant::is_empty_text() const {
    if (const gbk_text* held = as_gbk_text()) {
        return held->byte_size() == 0;  // a byte gives at least a unit
    }
    return is_empty() || (is_text() && text_if()->empty());
}

std::optional<std::u16string_view> variant::text_if() const {
    if (const auto* held = std::get_if<shared_text>(&v_)) {
        return **held;
    }
    if (const gbk_text* held = as_gbk_text()) {
        return held->decoded();
    }
    if (const auto* held = std::get_if<std::u16string_view>(&v_)) {
        return *held;
    }
    return std::nullopt;
}

std::u16string_view variant::text() const {
    const std::optional<std::u16string_view> text = text_if();
    if (!text) {
        fail(type_mismatch_number);
    }
    return *text;
}

shared_text variant::to_shared_text() const {
    if (const auto* held = std::get_if<shared_text>(&v_)) {
        return *held;
    }
    if (const auto* held = std::get_if<std::shared_ptr<const gbk_text>>(&v_)) {
        return shared_text(*held, &(*held)->decoded());  // owned with the bytes
    }
    return std::make_shared<const std::u16string>(to_text());
}

const gbk_text* variant::as_gbk_text() const {
    const auto* held = std::get_if<std::shared_ptr<const gbk_text>>(&v_);
    return held ? held->get() : nullptr;
}

namespace {

std::u16string widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::u16string double_text(double value) {
    if (value == std::floor(value) && std::fabs(value) < 1e15) {
        return widen(std::to_string(static_cast<long long>(value)));
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return widen(std::string_view(buffer, result.ptr - buffer));
}

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }

// Plain decimal text: blanks around, a sign, digits with one decimal point.
bool parse_decimal(std::u16string_view text, double& out) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_blank(text[begin])) {
        ++begin;
    }
    while (end > begin && is_blank(text[end - 1])) {
        --end;
    }
    std::string ascii;
    bool digits = false;
    bool point = false;
    for (std::size_t i = begin; i < end; ++i) {
        char16_t c = text[i];
        if ((c == u'+' || c == u'-') && i == begin) {
        } else if (c >= u'0' && c <= u'9') {
            digits = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
        ascii.push_back(static_cast<char>(c));
    }
    if (!digits) {
        return false;
    }
    if (ascii[0] == '+') {
        ascii.erase(0, 1);
    }
    auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), out);
    return result.ec == std::errc() && result.ptr == ascii.data() + ascii.size();
}

template <class Int>
Int round_to(double value) {
    double rounded = std::nearbyint(value);  // the default rounding mode is half to even
    if (!(rounded >= static_cast<double>(std::numeric_limits<Int>::min()) &&
          rounded <= static_cast<double>(std::numeric_limits<Int>::max()))) {
        fail(overflow_number);
    }
    return static_cast<Int>(rounded);
}

}  // namespace

std::u16string variant::to_text() const {
    switch (type()) {
    case kind::empty: return {};
    case kind::null: fail(invalid_null_number);
    case kind::boolean: return std::get<bool>(v_) ? u"True" : u"False";
    case kind::i16: return widen(std::to_string(std::get<std::int16_t>(v_)));
    case kind::i32: return widen(std::to_string(std::get<std::int32_t>(v_)));
    case kind::dbl: return double_text(std::get<double>(v_));
    case kind::text: return std::u16string(*text_if());
    case kind::bytes:
    case kind::object: break;
    }
    fail(type_mismatch_number);
}

double variant::to_double() const {
    switch (type()) {
    case kind::empty: return 0;
    case kind::null: fail(invalid_null_number);
    case kind::boolean: return std::get<bool>(v_) ? -1 : 0;
    case kind::i16: return std::get<std::int16_t>(v_);
    case kind::i32: return std::get<std::int32_t>(v_);
    case kind::dbl: return std::get<double>(v_);
    case kind::text: {
        double value = 0;
        if (!parse_decimal(*text_if(), value)) {
            fail(type_mismatch_number);
        }
        return value;
    }
    case kind::bytes:
    case kind::object: break;
    }
    fail(type_mismatch_number);
}

std::int16_t variant::to_i16() const { return round_to<std::int16_t>(to_double()); }

std::int32_t variant::to_i32() const { return round_to<std::int32_t>(to_double()); }

const bytes& variant::as_bytes() const { return *as_shared_bytes(); }

const shared_bytes& variant::as_shared_bytes() const {
    if (type() != kind::bytes) {
        fail(type_mismatch_number);
    }
    return std::get<shared_bytes>(v_);
}

const object_ref& variant::as_object() const {
    if (type() == kind::empty) {
        fail(object_not_set_number);
    }
    if (type() != kind::object) {
        fail(type_mismatch_number);
    }
    const object_ref& ref = std::get<object_ref>(v_);
    if (!ref) {
        fail(object_not_set_number);
    }
    return ref;
}

}  // namespace platform
