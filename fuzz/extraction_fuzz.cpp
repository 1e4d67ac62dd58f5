// The extraction engine against a plain model of its rules: the model
// below is written from the rules alone, with the standard library's
// searches and no shared code, and the two must agree on every region,
// every failure and the positions kept from one extraction to the next.
//
// Texts are drawn from a few letters so that markers and tags recur;
// markers and tags are never empty and counts are whole numbers, as pages
// pass them. Among the letters are two-byte characters whose trail byte is
// another letter, and one that code page 936 cannot write; a text that it
// writes and reads back may be given as those bytes, as a relayed upstream
// page is, and is then searched as bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "kerbix/extraction.hpp"
#include "platform/codec/codec.hpp"
#include "platform/object/failure.hpp"
#include "tests/support/held_text.hpp"

namespace {

// ---------------------------------------------------------------- the model

struct inputs {
    std::u16string str, tag1, pos1, tag1_tag, tag2, pos2, tag2_tag;
    std::int16_t num1 = 0, num2 = 0, type = 0;
    bool str_held = false;  // given as its bytes where it can be
};

struct outcome {
    bool fails = false;  // the invalid-argument failure
    std::u16string region;
};

class model {
public:
    outcome manage(const inputs& in) {
        switch (in.type) {
        case 0: return type_0(in);
        case 1: return type_1(in);
        case 2: return type_2(in);
        default: return {};
        }
    }

private:
    using position = std::int64_t;

    static position length(const std::u16string& s) { return static_cast<position>(s.size()); }

    // First occurrence of t at or after position f (1-based); 0 for none or
    // when f lies beyond the end.
    static position first(const std::u16string& s, const std::u16string& t, position f) {
        if (f < 1) {
            std::abort();  // the rules never search from before the text
        }
        if (f > length(s)) {
            return 0;
        }
        const std::size_t at = s.find(t, static_cast<std::size_t>(f - 1));
        return at == std::u16string::npos ? 0 : static_cast<position>(at) + 1;
    }

    // Last occurrence of t lying wholly within characters 1 to n.
    static position last_within(const std::u16string& s, const std::u16string& t, position n) {
        if (length(t) > n) {
            return 0;
        }
        const std::size_t at = s.rfind(t, static_cast<std::size_t>(n - length(t)));
        return at == std::u16string::npos ? 0 : static_cast<position>(at) + 1;
    }

    // Up to n characters from position p; a negative n fails.
    static outcome substring(const std::u16string& s, position p, position n) {
        if (n < 0) {
            return {true, {}};
        }
        if (p > length(s)) {
            return {};
        }
        return {false, s.substr(static_cast<std::size_t>(p - 1), static_cast<std::size_t>(n))};
    }

    outcome type_0(const inputs& in) {
        const position p1 = first(in.str, in.tag1, 1);
        start_ = p1;
        if (p1 == 0) {
            return {};
        }
        const position p2 = first(in.str, in.tag2, 1);
        return substring(in.str, p1, p2 - p1 + length(in.tag2));
    }

    outcome type_1(const inputs& in) {
        if (in.tag1.empty() || in.tag2.empty()) {
            return {};
        }
        const position p1 = first(in.str, in.tag1, 1);
        start_ = p1;
        if (p1 == 0) {
            return {};
        }
        const position p2 = first(in.str, in.tag2, 1);
        return substring(in.str, p1 + length(in.tag1), p2 - length(in.tag1) - p1);
    }

    static position backward(const std::u16string& s, position a, const std::u16string& g, std::int16_t n) {
        position p = a;
        if (p < 2) {
            return p;
        }
        for (int i = 1; i <= n; ++i) {
            if (i > 1 && p <= 2) {
                return 0;
            }
            p = last_within(s, g, p - 1);
        }
        return p;
    }

    static position forward_start(const inputs& in, position a) {
        position p = a;
        if (p == 0) {
            return 0;
        }
        for (int i = 1; i <= in.num1; ++i) {
            if (p + length(in.tag1) >= length(in.str)) {
                return 0;
            }
            p = first(in.str, in.tag1_tag, i == 1 ? p + length(in.tag1) : p + length(in.tag1_tag));
        }
        return p;
    }

    static position forward_end(const inputs& in, position a) {
        position p = a;
        if (p == 0) {
            return 0;
        }
        for (int i = 1; i <= in.num2; ++i) {
            const position step = i == 1 ? length(in.tag2) : length(in.tag2_tag);
            if (!(p + step < length(in.str))) {
                return 0;
            }
            p = first(in.str, in.tag2_tag, p + step);
        }
        return p;
    }

    outcome type_2(const inputs& in) {
        const position p1 = first(in.str, in.tag1, 1);
        if (in.pos1 == u"-") {
            start_ = backward(in.str, p1, in.tag1_tag, in.num1);
        } else if (in.pos1 == u"+") {
            start_ = forward_start(in, p1);
        }
        const position anchor = first(in.str, in.tag2, p1 + 1);
        if (in.pos2 == u"-") {
            end_ = backward(in.str, anchor, in.tag2_tag, in.num2) + length(in.tag2_tag);
        } else if (in.pos2 == u"+") {
            end_ = forward_end(in, anchor) + length(in.tag2_tag);
        }
        if (start_ && end_ && *start_ > 0 && *end_ - *start_ + 1 > 0) {
            return substring(in.str, *start_, *end_ - *start_);
        }
        return {};
    }

    std::optional<position> start_;
    std::optional<position> end_;
};

// ---------------------------------------------------------------- inputs

// The pairs 81 61, 81 74 and 81 4D end in the bytes of "a", "t" and "M";
// B1 C8 ends in a byte no letter has. U+0E01 is not in code page 936.
const std::u16string letters = u"ab<>/tM#" + platform::decode_gbk("\x81\x61\x81\x74\x81\x4D\xB1\xC8") + u"\u0E01";

std::u16string text_of(FuzzedDataProvider& data, std::size_t least, std::size_t most) {
    std::u16string text(data.ConsumeIntegralInRange<std::size_t>(least, most), u'a');
    for (char16_t& c : text) {
        c = letters[data.ConsumeIntegralInRange<std::size_t>(0, letters.size() - 1)];
    }
    return text;
}

// The text as its code page 936 bytes where they read back as it.
platform::variant held_or_text(const std::u16string& text) {
    const std::string encoded = platform::encode_gbk(text);
    if (!platform::gbk_encodes_back(encoded) || platform::decode_gbk(encoded) != text) {
        return platform::variant(text);
    }
    return test_support::held_text(encoded);
}

std::u16string direction_of(FuzzedDataProvider& data) {
    constexpr const char16_t* directions[] = {u"-", u"+", u"", u"x"};
    return directions[data.ConsumeIntegralInRange<std::size_t>(0, std::size(directions) - 1)];
}

// Changes the inputs that the data picks; the first extraction sets all.
void change_inputs(FuzzedDataProvider& data, inputs& in, bool all) {
    const unsigned changed = all ? ~0u : data.ConsumeIntegral<unsigned>();
    unsigned bit = 0;
    auto picked = [&] { return ((changed >> bit++) & 1u) != 0; };
    if (picked()) {
        in.str = text_of(data, 0, 100);
        in.str_held = data.ConsumeBool();
    }
    if (picked()) {
        in.tag1 = text_of(data, 1, 3);
    }
    if (picked()) {
        in.num1 = data.ConsumeIntegralInRange<std::int16_t>(-1, 4);
    }
    if (picked()) {
        in.pos1 = direction_of(data);
    }
    if (picked()) {
        in.tag1_tag = text_of(data, 1, 3);
    }
    if (picked()) {
        in.tag2 = text_of(data, 1, 3);
    }
    if (picked()) {
        in.num2 = data.ConsumeIntegralInRange<std::int16_t>(-1, 4);
    }
    if (picked()) {
        in.pos2 = direction_of(data);
    }
    if (picked()) {
        in.tag2_tag = text_of(data, 1, 3);
    }
    if (picked()) {
        in.type = data.ConsumeIntegralInRange<std::int16_t>(-1, 3);
    }
}

void set_engine(kerbix::extraction& engine, const inputs& in) {
    const platform::variant str = in.str_held ? held_or_text(in.str) : platform::variant(in.str);
    engine.in = {str,                            platform::variant(in.tag1),     platform::i16(in.num1),
                 platform::variant(in.pos1),     platform::variant(in.tag1_tag), platform::variant(in.tag2),
                 platform::i16(in.num2),         platform::variant(in.pos2),     platform::variant(in.tag2_tag),
                 platform::i16(in.type)};
}

[[noreturn]] void differ(const inputs& in, const outcome& expected, const outcome& got) {
    auto u8 = [](const std::u16string& s) { return platform::to_utf8(s); };
    std::fprintf(stderr,
                 "extraction differs from the model\n  type %d text \"%s\"\n  start \"%s\" %s %d \"%s\"\n"
                 "  end \"%s\" %s %d \"%s\"\n  model: %s \"%s\"\n  engine: %s \"%s\"\n",
                 in.type, u8(in.str).c_str(), u8(in.tag1).c_str(), u8(in.pos1).c_str(), in.num1,
                 u8(in.tag1_tag).c_str(), u8(in.tag2).c_str(), u8(in.pos2).c_str(), in.num2,
                 u8(in.tag2_tag).c_str(), expected.fails ? "fails" : "gives", u8(expected.region).c_str(),
                 got.fails ? "fails" : "gives", u8(got.region).c_str());
    std::abort();
}

}  // namespace

// Up to three extractions on one object, each changing some inputs, so that
// kept inputs and kept positions are compared too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    kerbix::extraction engine;
    model expected_engine;
    inputs in;
    const int extractions = data.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < extractions; ++i) {
        change_inputs(data, in, i == 0);
        set_engine(engine, in);
        const outcome expected = expected_engine.manage(in);
        outcome got;
        try {
            engine.manage();
        } catch (const platform::failure& f) {
            if (f.number() != platform::invalid_argument_number) {
                std::fprintf(stderr, "failure %d\n", static_cast<int>(f.number()));
                std::abort();
            }
            got.fails = true;
        }
        got.region = std::u16string(engine.output(u"").text());
        if (got.fails != expected.fails || got.region != expected.region) {
            differ(in, expected, got);
        }
    }
    return 0;
}
