// The benchmark's upstream documents: the demo upstream's own, written by
// its document code at a frozen moment of a busy day, as files under DIR
// for nginx and delayed_upstream to serve (DIR/score/... and DIR/odds/...,
// a folder's own document as its index.html). The score pages name their
// host SHOWN_HOST, as the site's ScoreSiteHost expects.
//
//   demo_documents DIR SHOWN_HOST

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "server/demo/documents.hpp"

namespace {

// A busy day: hundreds of matches on the live page and in the feeds, the
// results and fixture pages with a week of dozens a day. The sizes come near
// those of a real busy day's documents: the feed of the matches under way
// 39 KiB, results and fixtures 114 and 103 KiB; the live page, whose slots
// the feed's matches are a part of, comes to 193 KiB.
constexpr server::demo::world_size busy_day{.live_slots = 512, .matches_per_day = 58};

// Ninety minutes into the demo, where the odds feed carries about 1 KiB of
// changes; the wall clock a December afternoon, read as UTC.
constexpr std::int64_t frozen_elapsed_seconds = 5425;
constexpr std::int64_t frozen_epoch_seconds = 1766400000 + frozen_elapsed_seconds;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: demo_documents DIR SHOWN_HOST\n";
        return 2;
    }
    setenv("TZ", "UTC", 1);
    tzset();
    const std::filesystem::path root = argv[1];
    const server::demo::moment frozen{frozen_elapsed_seconds, frozen_epoch_seconds, busy_day};
    for (const std::string& path : server::demo::document_paths(frozen)) {
        const std::optional<server::demo::document> found = server::demo::document_for(path, frozen, argv[2]);
        if (!found) {
            std::cerr << "the demo serves nothing at " << path << "\n";
            return 1;
        }
        std::filesystem::path file = root / path.substr(1);
        if (path.ends_with('/')) {
            file /= "index.html";
        }
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << found->body;
    }
    return 0;
}
