// Query string decoding against a plain model: pairs split at "&", the name
// at the first "=", both percent-decoded with "+" as a blank and read as
// code page 936, names compared without regard to the case of ASCII
// letters, and a name given twice yielding its values joined by ", ".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "platform/codec/codec.hpp"
#include "platform/host/host.hpp"

namespace {

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

std::u16string lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c + (u'a' - u'A'));
        }
    }
    return text;
}

std::u16string upper(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') {
            c = static_cast<char16_t>(c - (u'a' - u'A'));
        }
    }
    return text;
}

int hex(char c) {
    const std::string_view digits = "0123456789abcdef";
    const std::size_t at = digits.find(lower(std::string(1, c))[0]);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// A "%" without two hex digits after it stands as it is.
std::string decoded(std::string_view raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '+') {
            out += ' ';
        } else if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
            out += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
            i += 2;
        } else {
            out += raw[i];
        }
    }
    return out;
}

// Decoded name (ASCII letters in lower case) to the joined value text.
std::map<std::u16string, std::u16string> model(std::string_view query) {
    std::map<std::u16string, std::u16string> values;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) {
            end = query.size();
        }
        const std::string_view pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        const std::u16string name = lower(platform::decode_gbk(decoded(pair.substr(0, equals))));
        const std::u16string value =
            platform::decode_gbk(equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1)));
        auto [at, added] = values.emplace(name, value);
        if (!added) {
            at->second += u", " + value;
        }
    }
    return values;
}

std::u16string asked(platform::request& request, const std::u16string& name) {
    const platform::variant argument(name);
    return std::u16string(request.querystring({&argument, 1}).text());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view query(reinterpret_cast<const char*>(bytes), size);
    platform::request request(query);
    for (const auto& [name, value] : model(query)) {
        for (const std::u16string& spelling : {name, upper(name)}) {
            const std::u16string got = asked(request, spelling);
            if (got != value) {
                std::fprintf(stderr, "name \"%s\": model \"%s\", request \"%s\"\n", platform::to_utf8(name).c_str(),
                             platform::to_utf8(value).c_str(), platform::to_utf8(got).c_str());
                std::abort();
            }
        }
    }
    // Any name at all may be asked for.
    asked(request, platform::decode_gbk(query));
    return 0;
}
