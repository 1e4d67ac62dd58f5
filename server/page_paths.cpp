#include "server/page_paths.hpp"

#include "platform/object.hpp"

namespace server {

namespace {

constexpr page_path page_paths[] = {
    {"/index.asp", "a2dindex"},
    {"/index_cn.asp", "a2dindexcn"},
    {"/index_en.asp", "a2dindexen"},
    {"/finish.asp", "a2dfinish"},
    {"/finish_cn.asp", "a2dfinishcn"},
    {"/finish_en.asp", "a2dfinishen"},
    {"/next.asp", "a2dnext"},
    {"/next_cn.asp", "a2dnextcn"},
    {"/next_en.asp", "a2dnexten"},
    {"/odds.asp", "a2dodds"},
    {"/readOddsData.asp", "a2dreadoddsdata"},
    {"/print.asp", "a2dprint"},
    {"/read.asp", "a2dread"},
    {"/difftimea.asp", "a2ddifftime"},
    {"/data.asp", "a2ddata"},
    {"/js/livescore.asp", "a2dJslivescore"},
    {"/js/livescore_all.asp", "a2dJslivescoreal"},
};

}  // namespace

std::optional<std::string_view> page_class_for(std::string_view path) {
    for (const page_path& p : page_paths) {
        if (platform::same_member_name(p.path, path)) {
            return p.page_class;
        }
    }
    return std::nullopt;
}

}  // namespace server
