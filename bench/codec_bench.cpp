// Code page 936 decode and encode, as every page view runs them: the
// upstream page's bytes to text, the written page back to bytes. Two pages:
// a match list (mostly ASCII markup with Chinese names, as the score pages
// are) and a page of Chinese prose. Beside each, one ICU call over the whole
// text with the same converter, the speed without the system's own paths.
// Bytes per second count the GBK bytes.

#include <benchmark/benchmark.h>

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <string>
#include <string_view>

#include "platform/codec.hpp"

namespace {

// ---------------------------------------------------------------------------
// Pages, built the same way on every run.

constexpr std::u16string_view teams[] = {
    u"曼联",     u"切尔西",   u"阿森纳",     u"利物浦",   u"皇家马德里", u"巴塞罗那", u"拜仁慕尼黑",
    u"多特蒙德", u"国际米兰", u"尤文图斯",   u"北京国安", u"上海申花",   u"山东鲁能", u"大連實德",
};

std::u16string number(unsigned n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

// About 300 KiB of GBK: one table row per match.
std::u16string match_list() {
    std::u16string page = u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                          u"<title>即时比分</title></head><body><table width='100%' id='Tableone'>\r\n";
    for (unsigned row = 0; row < 1500; ++row) {
        page += u"<tr id='tr_" + number(row) + u"' bgcolor='#FFFFFF' height=18><td align=center><font color=#8F1836>";
        page += teams[row % std::size(teams)];
        page += u"</font></td><td align=center>" + number(row % 5) + u"-" + number(row % 3) +
                u"</td><td align=center><a href='match_info/" + number(100000 + row) + u".htm' target=_blank>";
        page += teams[(row * 7 + 3) % std::size(teams)];
        page += u"</a></td><td>&nbsp;</td></tr>\r\n";
    }
    page += u"</table></body></html>\r\n";
    return page;
}

// About 300 KiB of GBK, nearly all of it two-byte characters.
std::u16string prose() {
    std::u16string page;
    while (page.size() < 150 * 1024) {
        page += u"本场比赛双方实力接近，主队近期状态出色，客队则在客场连续取得胜利。";
        page += teams[page.size() % std::size(teams)];
        page += u"。";
    }
    return page;
}

// ---------------------------------------------------------------------------
// ICU alone, one call over the whole text.

UConverter* open_icu(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    return ucnv_open(name, &status);
}

std::u16string icu_decode(UConverter* decoder, std::string_view bytes) {
    std::u16string out(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_toUChars(decoder, out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                         static_cast<int32_t>(bytes.size()), &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string icu_encode(UConverter* encoder, std::u16string_view text) {
    std::string out(text.size() * 2 + 1, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = ucnv_fromUChars(encoder, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// ---------------------------------------------------------------------------
// The benchmarks.

void decode(benchmark::State& state, std::u16string (*page)()) {
    const std::string bytes = platform::encode_gbk(page());
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::decode_gbk(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void decode_icu_alone(benchmark::State& state, std::u16string (*page)()) {
    const std::string bytes = platform::encode_gbk(page());
    UConverter* decoder = open_icu("gb18030");
    for (auto _ : state) {
        benchmark::DoNotOptimize(icu_decode(decoder, bytes));
    }
    ucnv_close(decoder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void encode(benchmark::State& state, std::u16string (*page)()) {
    const std::u16string text = page();
    const std::size_t size = platform::encode_gbk(text).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(platform::encode_gbk(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void encode_icu_alone(benchmark::State& state, std::u16string (*page)()) {
    const std::u16string text = page();
    UConverter* encoder = open_icu("windows-936-2000");
    const std::size_t size = icu_encode(encoder, text).size();
    for (auto _ : state) {
        benchmark::DoNotOptimize(icu_encode(encoder, text));
    }
    ucnv_close(encoder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

}  // namespace

BENCHMARK_CAPTURE(decode, match_list, match_list);
BENCHMARK_CAPTURE(decode, prose, prose);
BENCHMARK_CAPTURE(decode_icu_alone, match_list, match_list);
BENCHMARK_CAPTURE(decode_icu_alone, prose, prose);
BENCHMARK_CAPTURE(encode, match_list, match_list);
BENCHMARK_CAPTURE(encode, prose, prose);
BENCHMARK_CAPTURE(encode_icu_alone, match_list, match_list);
BENCHMARK_CAPTURE(encode_icu_alone, prose, prose);

BENCHMARK_MAIN();
