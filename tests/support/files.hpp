#pragma once
// The tests' files: scratch folders, files written and read whole, and
// the source tree that holds the fixtures.

#include <filesystem>
#include <string>

namespace test_support {

// A new folder under the temporary folder, its name starting with `prefix`.
std::filesystem::path make_folder(const std::string& prefix);

void write_file(const std::filesystem::path& path, const std::string& content);

// A file's bytes as they stand; a file that cannot be read fails the test.
std::string read_file(const std::filesystem::path& path);

// The source tree, where the fixtures and corpora lie.
std::filesystem::path source_tree();

}  // namespace test_support
