// Paths against a document root with symbolic links inside and out of it,
// looked up beneath the root by the kernel (openat2), and again in a child
// process whose openat2 answers ENOSYS as on kernels before 5.6, where the
// resolved path must stay under the root: both serve the same files.
//
//   <folder>/secret.txt, <folder>/outside/other.txt   outside the root
//   <folder>/root/a.txt, <folder>/root/sub/b.txt       served
//   <folder>/root/fifo                                 a named pipe
//   <folder>/root/to_a -> a.txt, root/sub/to_b -> ../sub/b.txt
//   <folder>/root/out -> ../secret.txt, root/sub/up -> ../../secret.txt,
//   <folder>/root/outside -> ../outside
//   <folder>/root/absolute_a -> <folder>/root/a.txt, root/back_in -> ../root/a.txt

#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/front/static_files.hpp"
#include "tests/support/files.hpp"

namespace {

namespace fs = std::filesystem;

struct document_root {
    fs::path folder = test_support::make_folder("golvia-static-files-test");
    fs::path root = folder / "root";

    document_root() {
        fs::create_directories(root / "sub");
        fs::create_directories(folder / "outside");
        for (const char* file : {"secret.txt", "outside/other.txt", "root/a.txt", "root/sub/b.txt"}) {
            test_support::write_file(folder / file, file);
        }
        mkfifo((root / "fifo").c_str(), 0600);
        fs::create_symlink("a.txt", root / "to_a");
        fs::create_symlink("../sub/b.txt", root / "sub" / "to_b");
        fs::create_symlink("../secret.txt", root / "out");
        fs::create_symlink("../../secret.txt", root / "sub" / "up");
        fs::create_symlink("../outside", root / "outside");
        fs::create_symlink(root / "a.txt", root / "absolute_a");
        fs::create_symlink("../root/a.txt", root / "back_in");
    }
    ~document_root() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

constexpr const char* not_found = "not found";

struct path_case {
    const char* path;
    const char* served;
};

const path_case path_cases[] = {
    {"/a.txt", "root/a.txt"},
    {"/sub/b.txt", "root/sub/b.txt"},
    {"//a.txt", "root/a.txt"},
    {"/to_a", "root/a.txt"},
    {"/sub/to_b", "root/sub/b.txt"},
    {"/missing.txt", not_found},
    {"/", not_found},
    {"/sub", not_found},
    {"/sub/", not_found},
    {"/a.txt/", not_found},
    {"/fifo", not_found},
    {"/out", not_found},
    {"/sub/up", not_found},
    {"/outside/other.txt", not_found},
    // A link that names the root by its absolute path, or climbs out of it
    // and back in, still ends beneath it.
    {"/absolute_a", "root/a.txt"},
    {"/back_in", "root/a.txt"},
};

std::string served(const server::static_files& files, const std::string& path) {
    const server::answer answer = files.serve(path, "");
    const server::open_file* file = std::get_if<server::open_file>(&answer.body);
    if (!file) {
        return answer.status == server::http::status::not_found ? not_found : "a body that is not a file";
    }
    std::string content(file->size, '\0');
    if (pread(file->file.native_handle(), content.data(), content.size(), 0) != static_cast<ssize_t>(file->size)) {
        return "unreadable";
    }
    return content;
}

std::vector<std::string> wrong_answers(const server::static_files& files) {
    std::vector<std::string> wrong;
    for (const path_case& c : path_cases) {
        const std::string got = served(files, c.path);
        if (got != c.served) {
            wrong.push_back(std::string(c.path) + " served " + got);
        }
    }
    return wrong;
}

// From here on openat2 fails with ENOSYS in this process.
void refuse_openat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("seccomp");
        std::_Exit(100);
    }
}

TEST(static_files, the_kernel_keeps_every_lookup_beneath_the_root) {
    const document_root made;
    const server::static_files files(made.root.string());
    EXPECT_EQ(wrong_answers(files), std::vector<std::string>{});
}

// Run in the child process: the count of wrong answers, each written out.
int wrong_answers_without_openat2() {
    refuse_openat2();
    const document_root made;
    const server::static_files files(made.root.string());
    const std::vector<std::string> wrong = wrong_answers(files);
    for (const std::string& line : wrong) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return static_cast<int>(wrong.size());
}

TEST(static_files, without_openat2_the_resolved_path_stays_under_the_root) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(wrong_answers_without_openat2()), testing::ExitedWithCode(0), "");
}

// The site's own icon, which browsers ask for at /favicon.ico of every
// site: served as an icon, and an icon file whose every image lies whole
// within it (a 16 by 16 one among them, as address bars show).
TEST(static_files, site_icon_is_a_whole_icon_file) {
    const server::static_files files(GOLVIA_SITE_DIR);
    const server::answer answer = files.serve("/favicon.ico", "");
    ASSERT_EQ(answer.status, server::http::status::ok);
    EXPECT_EQ(answer.content_type, "image/x-icon");
    const std::string icon = served(files, "/favicon.ico");
    const auto byte = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(icon[at])); };
    const auto word = [&](std::size_t at) { return byte(at) | byte(at + 1) << 8; };
    const auto double_word = [&](std::size_t at) { return word(at) | word(at + 2) << 16; };
    ASSERT_GE(icon.size(), 6u);
    EXPECT_EQ(word(0), 0u);
    EXPECT_EQ(word(2), 1u);  // an icon, not a cursor
    const unsigned images = word(4);
    ASSERT_GE(images, 1u);
    ASSERT_GE(icon.size(), 6 + 16 * images);
    bool small = false;
    for (unsigned i = 0; i < images; ++i) {
        const std::size_t entry = 6 + 16 * i;
        const unsigned width = byte(entry);
        const std::size_t size = double_word(entry + 8);
        const std::size_t offset = double_word(entry + 12);
        ASSERT_LE(offset + size, icon.size()) << "image " << i;
        ASSERT_GE(size, 40u) << "image " << i;
        EXPECT_EQ(double_word(offset), 40u) << "image " << i << " starts with a bitmap header";
        EXPECT_EQ(double_word(offset + 4), width) << "image " << i;
        small = small || width == 16;
    }
    EXPECT_TRUE(small);
}

}  // namespace
