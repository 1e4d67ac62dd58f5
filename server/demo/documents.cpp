#include "server/demo/documents.hpp"

#include "platform/codec/codec.hpp"

namespace server::demo {

namespace {
constexpr std::string_view score_prefix = "/score/";
constexpr std::string_view odds_prefix = "/odds/";
}  // namespace

std::optional<document> document_for(std::string_view path, const moment& at, std::string_view displayed_host) {
    std::optional<std::string> text;
    if (path.starts_with(score_prefix)) {
        text = score_page(path.substr(score_prefix.size()), at, displayed_host);
    } else if (path.starts_with(odds_prefix)) {
        text = odds_page(path.substr(odds_prefix.size()), at);
    }
    if (!text) {
        return std::nullopt;
    }
    const bool xml = path.ends_with(".xml");
    const bool script = path.ends_with(".js");
    return document{xml ? "text/xml" : script ? "application/x-javascript; charset=gb2312" : "text/html; charset=gb2312",
                    platform::encode_gbk(platform::from_utf8(*text))};
}

std::vector<std::string> document_paths(const moment& at) {
    std::vector<std::string> all;
    for (const std::string& path : score_paths(at)) {
        all.push_back(std::string(score_prefix) + path);
    }
    for (const std::string& path : odds_paths()) {
        all.push_back(std::string(odds_prefix) + path);
    }
    return all;
}

}  // namespace server::demo
