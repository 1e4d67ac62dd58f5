#include "runtime/extraction_rule.hpp"

#include "platform/text/text_edits.hpp"
#include "runtime/frame.hpp"

namespace runtime {

platform::variant extraction_rule::rewritten(platform::variant region) const {
    if (rewrites.empty()) {
        return region;
    }
    std::u16string text = region.to_text();
    for (const rewrite& r : rewrites) {
        text = platform::replace_all(text, r.from.text(), r.to.text());
    }
    return platform::variant(std::move(text));
}

}  // namespace runtime
