#include "platform/components/text_stream.hpp"

#include "platform/codec/codec.hpp"
#include "platform/text/gbk_text.hpp"

namespace platform {

std::span<const member<text_stream>> text_stream::members() {
    static const member<text_stream> table[] = {
        {"Type", &text_stream::type, &text_stream::set_type},
        {"Mode", &text_stream::mode, &text_stream::set_mode},
        {"Position", &text_stream::position, &text_stream::set_position},
        {"Charset", &text_stream::charset, &text_stream::set_charset},
        {"Open", nullptr, nullptr, &text_stream::open},
        {"Write", nullptr, nullptr, &text_stream::write},
        {"ReadText", nullptr, nullptr, &text_stream::read_text},
        {"Close", nullptr, nullptr, &text_stream::close},
    };
    return table;
}

void text_stream::require_open() const {
    if (!open_) {
        fail(invalid_argument_number);
    }
}

std::string_view text_stream::content() const {
    if (written_.type() == variant::kind::bytes) {
        const bytes& data = written_.as_bytes();
        return {reinterpret_cast<const char*>(data.data()), data.size()};
    }
    return content_;
}

void text_stream::clear() {
    written_ = {};
    content_.clear();
    position_ = 0;
}

variant text_stream::type() { return variant(type_); }

void text_stream::set_type(variant value) {
    std::int16_t type = value.to_i16();
    if (type != 1 && type != 2) {
        fail(invalid_argument_number);
    }
    type_ = type;
}

variant text_stream::mode() { return variant(mode_); }

void text_stream::set_mode(variant value) { mode_ = value.to_i16(); }

variant text_stream::position() { return variant(static_cast<std::int32_t>(position_)); }

void text_stream::set_position(variant value) {
    std::int32_t position = value.to_i32();
    if (position < 0 || static_cast<std::size_t>(position) > content().size()) {
        fail(invalid_argument_number);
    }
    position_ = static_cast<std::size_t>(position);
}

variant text_stream::charset() { return variant(charset_); }

void text_stream::set_charset(variant value) { charset_ = value.to_text(); }

variant text_stream::open(arguments) {
    open_ = true;
    clear();
    return {};
}

// Binary writes take a byte array; anything else is a type mismatch.
variant text_stream::write(arguments args) {
    require_open();
    if (type_ != 1) {
        fail(invalid_argument_number);
    }
    const variant& value = argument(args, 0);
    const bytes& data = value.as_bytes();
    if (content().empty()) {
        written_ = value;
        position_ = data.size();
        return {};
    }
    content_ = std::string(content().substr(0, position_));
    written_ = {};
    content_.append(reinterpret_cast<const char*>(data.data()), data.size());
    position_ = content_.size();
    return {};
}

variant text_stream::read_text(arguments) {
    require_open();
    if (type_ != 2) {
        fail(invalid_argument_number);
    }
    const std::string_view rest = content().substr(position_);
    const std::string charset = to_utf8(charset_);
    // Bytes written as one array are shared, not copied, and are not
    // decoded until the text is read: written out as it is, it is them.
    if (written_.type() == variant::kind::bytes && is_gbk_charset(charset) && gbk_encodes_back(rest)) {
        position_ = content().size();
        return variant(std::make_shared<const gbk_text>(written_.as_shared_bytes(), rest));
    }
    std::u16string text;
    try {
        text = decode_charset(rest, charset);
    } catch (const std::exception&) {
        fail(invalid_argument_number);
    }
    position_ = content().size();
    return variant(std::move(text));
}

variant text_stream::close(arguments) {
    open_ = false;
    clear();
    return {};
}

}  // namespace platform
