#pragma once
// "adodb.stream": a byte buffer read back as text in a named character set,
// with the members the fetch uses. Decoding never fails towards the caller:
// invalid byte sequences become U+FFFD. A byte array written into an empty
// stream is kept as the value that holds it (a fetched page is not copied);
// a second write copies it. Its text in code page 936, when its bytes
// encode back to themselves, is held as those bytes (a gbk_text).

#include "platform/object/object.hpp"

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
    std::string_view content() const;
    void clear();

    std::int16_t type_ = 2;  // 1 binary, 2 text
    std::int16_t mode_ = 0;
    bool open_ = false;
    variant written_;      // the one byte array written, while there is one
    std::string content_;  // otherwise the bytes
    std::size_t position_ = 0;
    std::u16string charset_ = u"Unicode";
};

}  // namespace platform
