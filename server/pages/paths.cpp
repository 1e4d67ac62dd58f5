#include "server/pages/paths.hpp"

#include "platform/text/ascii_case.hpp"

namespace server {

namespace {

constexpr page_path page_paths[] = {
    {"/", "Golvia.a2dindex"},  // the site's default document
    {"/index.asp", "Golvia.a2dindex"},
    {"/index_cn.asp", "Golvia.a2dindexcn"},
    {"/index_en.asp", "Golvia.a2dindexen"},
    {"/finish.asp", "Golvia.a2dfinish"},
    {"/finish_cn.asp", "Golvia.a2dfinishcn"},
    {"/finish_en.asp", "Golvia.a2dfinishen"},
    {"/next.asp", "Golvia.a2dnext"},
    {"/next_cn.asp", "Golvia.a2dnextcn"},
    {"/next_en.asp", "Golvia.a2dnexten"},
    {"/odds.asp", "Golvia.a2dodds"},
    {"/readOddsData.asp", "Golvia.a2dreadoddsdata"},
    {"/print.asp", "Golvia.a2dprint"},
    {"/read.asp", "Golvia.a2dread"},
    {"/difftimea.asp", "Golvia.a2ddifftime"},
    {"/data.asp", "Golvia.a2ddata"},
    {"/js/livescore.asp", "Golvia.a2dJslivescore"},
    {"/js/livescore_all.asp", "Golvia.a2dJslivescoreal"},
};

}  // namespace

std::optional<std::string_view> unregistered_page_class(const platform::registry& classes) {
    for (const page_path& p : page_paths) {
        if (!classes.contains(p.registered_name)) {
            return p.registered_name;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> page_for(std::string_view path) {
    for (const page_path& p : page_paths) {
        if (platform::ascii_iequals(p.path, path)) {
            return p.registered_name;
        }
    }
    return std::nullopt;
}

std::span<const page_path> every_page_path() { return page_paths; }

}  // namespace server
