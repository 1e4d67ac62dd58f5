#include "kerbix/extraction.hpp"

namespace kerbix {

void manage(extraction_state& state) { state.result.reset(); }

std::u16string output(const extraction_state& state, std::u16string_view banner) {
    if (!state.result) return {};
    if (state.result->size() > 2000) return *state.result + std::u16string(banner);
    return *state.result;
}

}  // namespace kerbix
