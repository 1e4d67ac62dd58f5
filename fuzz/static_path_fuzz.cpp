// Request targets against the static files of a small document root with
// symbolic links inside and out of it: whatever the target, a file that is
// served is one of the regular files under the root, never one outside it.
//
//   <folder>/secret.txt, <folder>/outside/other.txt   outside the root
//   <folder>/root/a.txt, <folder>/root/sub/b.txt       served
//   <folder>/root/to_a -> a.txt                        served as a.txt
//   <folder>/root/out -> ../secret.txt, root/sub/up -> ../../secret.txt,
//   <folder>/root/outside -> ../outside                never followed out

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory_resource>
#include <set>
#include <string>
#include <utility>

#include "server/front/static_files.hpp"
#include "server/http/request_target.hpp"

namespace {

namespace fs = std::filesystem;

struct document_root {
    fs::path folder;
    std::set<std::pair<dev_t, ino_t>> inside;  // the regular files under the root

    document_root() {
        std::string pattern = (fs::temp_directory_path() / "golvia-fuzz-root-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        folder = pattern;
        fs::create_directories(folder / "root" / "sub");
        fs::create_directories(folder / "outside");
        for (const char* file : {"secret.txt", "outside/other.txt", "root/a.txt", "root/sub/b.txt"}) {
            std::ofstream(folder / file) << file;
        }
        fs::create_symlink("a.txt", folder / "root" / "to_a");
        fs::create_symlink("../secret.txt", folder / "root" / "out");
        fs::create_symlink("../../secret.txt", folder / "root" / "sub" / "up");
        fs::create_symlink("../outside", folder / "root" / "outside");
        for (const char* file : {"root/a.txt", "root/sub/b.txt"}) {
            struct stat status {};
            stat((folder / file).c_str(), &status);
            inside.emplace(status.st_dev, status.st_ino);
        }
    }
    ~document_root() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

const document_root& root() {
    static const document_root made;
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static const server::static_files files((root().folder / "root").string());
    const std::string target(reinterpret_cast<const char*>(bytes), size);
    auto read = server::read_target(target, std::pmr::get_default_resource());
    const server::request_target* path = std::get_if<server::request_target>(&read);
    if (!path) {
        return 0;
    }
    server::answer served = files.serve(path->path, "");
    if (const server::open_file* file = std::get_if<server::open_file>(&served.body)) {
        struct stat status {};
        fstat(file->file.native_handle(), &status);
        if (!root().inside.contains({status.st_dev, status.st_ino})) {
            std::fprintf(stderr, "target \"%s\" (path \"%s\") served a file outside the root\n", target.c_str(),
                         path->path.c_str());
            std::abort();
        }
    }
    return 0;
}
