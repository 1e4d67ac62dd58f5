#include "platform/text/edits.hpp"

#include "platform/text/search.hpp"

namespace platform {

std::u16string joined(std::initializer_list<std::u16string_view> parts) {
    std::size_t size = 0;
    for (std::u16string_view part : parts) {
        size += part.size();
    }
    std::u16string whole;
    whole.reserve(size);
    for (std::u16string_view part : parts) {
        whole.append(part);
    }
    return whole;
}

std::u16string replace_all(std::u16string_view text, std::u16string_view from, std::u16string_view to) {
    if (from.empty()) {
        return std::u16string(text);
    }
    std::u16string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t found; (found = find_first(text.substr(start), from)) != std::u16string_view::npos;
         start += found + from.size()) {
        out.append(text, start, found);
        out.append(to);
    }
    out.append(text, start);
    return out;
}

}  // namespace platform
