#pragma once
// "adodb.stream": a byte buffer read back as text in a named character set,
// with the members the fetch uses. Decoding never fails towards the caller:
// invalid byte sequences become U+FFFD.

#include "platform/object.hpp"

namespace platform {

class text_stream : public dispatched<text_stream> {
public:
    static std::span<const member<text_stream>> members();

    variant type();
    void set_type(variant value);
    variant mode();
    void set_mode(variant value);
    variant position();
    void set_position(variant value);
    variant charset();
    void set_charset(variant value);
    variant open(arguments);
    variant write(arguments args);
    variant read_text(arguments);
    variant close(arguments);

private:
    void require_open() const;

    std::int16_t type_ = 2;  // 1 binary, 2 text
    std::int16_t mode_ = 0;
    bool open_ = false;
    std::string content_;
    std::size_t position_ = 0;
    std::u16string charset_ = u"Unicode";
};

}  // namespace platform
