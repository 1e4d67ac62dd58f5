#pragma once
// The tests' files: scratch folders, and files written and read whole.

#include <filesystem>
#include <string>

namespace test_support {

// A new folder under the temporary folder, its name starting with `prefix`.
std::filesystem::path make_folder(const std::string& prefix);

void write_file(const std::filesystem::path& path, const std::string& content);

// A file's bytes as they stand; a file that cannot be read fails the test.
std::string read_file(const std::filesystem::path& path);

}  // namespace test_support
