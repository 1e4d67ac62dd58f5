#include "tests/support/held_text.hpp"

#include <memory>

#include "platform/text/gbk_text.hpp"

namespace test_support {

platform::variant held_text(std::string_view bytes) {
    auto owner = std::make_shared<const platform::bytes>(bytes.begin(), bytes.end());
    const std::string_view held(reinterpret_cast<const char*>(owner->data()), owner->size());
    return platform::variant(std::make_shared<const platform::gbk_text>(std::move(owner), held));
}

}  // namespace test_support
