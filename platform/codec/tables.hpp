#pragma once
// The code page 936 codec's own parts, shared by its decoding and its
// encoding: ICU converters, and the tables of the two-byte forms built once
// from them.

#include <unicode/ucnv.h>

#include <array>
#include <cstdint>
#include <memory>

namespace platform::gbk {

struct converter_closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using converter = std::unique_ptr<UConverter, converter_closer>;

converter open_converter(const char* name);

// Every character that a two-byte sequence of code page 936 gives, and the
// bytes of every character below U+10000 in it, taken once from the same
// ICU converters that the rest of the conversion uses: most of a page goes
// through these, character for character as ICU would have read or
// written it; 0 marks what ICU still has to do (invalid, four-byte,
// unencodable, or a pair not written back as itself). Sequences and
// characters stand alone in these converters, so a table entry is what ICU
// gives in any context.
class tables {
public:
    tables();

    // The character of a lead byte (0x80 or more) and the byte after it.
    char16_t character(unsigned char lead, unsigned char trail) const {
        return characters_[(lead - 0x80u) * 256 + trail];
    }
    // One byte below 0x100, two bytes (lead first) from 0x8100 on.
    std::uint16_t bytes(char16_t c) const { return bytes_[c]; }

private:
    std::array<char16_t, 128 * 256> characters_{};
    std::array<std::uint16_t, 0x10000> bytes_{};
};

const tables& built_tables();

}  // namespace platform::gbk
