// Every page path answered by a registered page class, checked at start.

#include <gtest/gtest.h>

#include "pages/common/page.hpp"
#include "platform/object/registry.hpp"
#include "server/pages/paths.hpp"

namespace {

TEST(page_paths, every_row_names_a_registered_page_class) {
    platform::registry classes;
    golvia_register(classes);
    EXPECT_EQ(server::unregistered_page_class(classes), std::nullopt);
}

TEST(page_paths, a_row_without_its_class_is_named) {
    platform::registry classes;
    golvia_register(classes);
    classes.remove("Golvia.a2dnextcn");
    EXPECT_EQ(server::unregistered_page_class(classes), "Golvia.a2dnextcn");
}

}  // namespace
