// Code page 936 conversion of upstream-sized pages: decoding GBK bytes to
// text and encoding a page for the browser. A score page is mostly ASCII
// markup around short Chinese names; the all-Chinese page shows the cost of
// the converter itself. Beside each, one ICU call over the whole text with
// the same converter: the speed without the system's own paths. Then a
// relayed upstream page as the feeds pass it on: its fetched bytes read as
// text through "adodb.stream", written to the response and encoded for the
// browser. Bytes per second count the GBK bytes.

#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include <string>
#include <string_view>

#include "platform/codec/codec.hpp"
#include "platform/components/text_stream.hpp"
#include "platform/host/host.hpp"

namespace {

// About 600 000 characters of score table rows: markup, names, or both.
std::u16string page_text(bool markup, bool chinese) {
    const std::u16string row_markup = u"<tr bgcolor=#F0F0F0 height=18><td align=center class=td_c>12-05 19:30</td><td>";
    const std::u16string names = u"臺灣足球聯賽 賽場 中国足球协会超级联赛 曼联 利物浦";
    std::u16string text;
    while (text.size() < 600000) {
        if (markup) {
            text += row_markup;
        }
        if (chinese) {
            text += names;
        }
        if (markup) {
            text += u"</td><td align=center><font color=red>2-1</font></td></tr>\r\n";
        }
    }
    return text;
}

void decode(benchmark::State& state, bool markup, bool chinese) {
    const std::string bytes = platform::encode_gbk(page_text(markup, chinese));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::decode_gbk(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void encode(benchmark::State& state, bool markup, bool chinese) {
    const std::u16string text = page_text(markup, chinese);
    const std::size_t encoded = platform::encode_gbk(text).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::encode_gbk(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded));
}

// The scan that tells a relayed page's bytes can be sent as they are.
void encodes_back(benchmark::State& state, bool markup, bool chinese) {
    const std::string bytes = platform::encode_gbk(page_text(markup, chinese));
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::gbk_encodes_back(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// ---------------------------------------------------------------------------
// ICU alone, one call over the whole text.

struct icu_converter {
    explicit icu_converter(const char* name) {
        UErrorCode status = U_ZERO_ERROR;
        handle = ucnv_open(name, &status);
    }
    ~icu_converter() { ucnv_close(handle); }
    UConverter* handle;
};

void decode_icu_alone(benchmark::State& state, bool markup, bool chinese) {
    const std::string bytes = platform::encode_gbk(page_text(markup, chinese));
    const icu_converter decoder("gb18030");
    std::u16string out(bytes.size() + 1, u'\0');
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        benchmark::DoNotOptimize(ucnv_toUChars(decoder.handle, out.data(), static_cast<int32_t>(out.size()),
                                               bytes.data(), static_cast<int32_t>(bytes.size()), &status));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void encode_icu_alone(benchmark::State& state, bool markup, bool chinese) {
    const std::u16string text = page_text(markup, chinese);
    const icu_converter encoder("windows-936-2000");
    std::string out(text.size() * 2 + 1, '\0');
    int32_t encoded = 0;
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        encoded = ucnv_fromUChars(encoder.handle, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                  static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(encoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * encoded));
}

// ---------------------------------------------------------------------------
// A relayed page, by member name as the extraction component and the feeds
// call the stream and the response.

void relay(benchmark::State& state, bool markup, bool chinese) {
    using platform::variant;
    const std::string page = platform::encode_gbk(page_text(markup, chinese));
    const variant body(platform::bytes(page.begin(), page.end()));
    for (auto _ : state) {
        platform::text_stream stream;
        stream.put("Type", variant(std::int16_t{1}));
        stream.call("Open", {});
        stream.call("Write", {&body, 1});
        stream.put("Position", variant(std::int32_t{0}));
        stream.put("Type", variant(std::int16_t{2}));
        stream.put("Charset", variant(u"GB2312"));
        const variant text = stream.call("ReadText", {});
        platform::response response;
        response.call("Write", {&text, 1});
        benchmark::DoNotOptimize(response.encoded_body().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

BENCHMARK_CAPTURE(decode, score_page, true, true);
BENCHMARK_CAPTURE(decode, ascii_only, true, false);
BENCHMARK_CAPTURE(decode, chinese_only, false, true);
BENCHMARK_CAPTURE(decode_icu_alone, score_page, true, true);
BENCHMARK_CAPTURE(decode_icu_alone, chinese_only, false, true);
BENCHMARK_CAPTURE(encode, score_page, true, true);
BENCHMARK_CAPTURE(encode, ascii_only, true, false);
BENCHMARK_CAPTURE(encode, chinese_only, false, true);
BENCHMARK_CAPTURE(encode_icu_alone, score_page, true, true);
BENCHMARK_CAPTURE(encode_icu_alone, chinese_only, false, true);
BENCHMARK_CAPTURE(encodes_back, score_page, true, true);
BENCHMARK_CAPTURE(encodes_back, ascii_only, true, false);
BENCHMARK_CAPTURE(encodes_back, chinese_only, false, true);
BENCHMARK_CAPTURE(relay, score_page, true, true);
BENCHMARK_CAPTURE(relay, chinese_only, false, true);

}  // namespace

BENCHMARK_MAIN();
