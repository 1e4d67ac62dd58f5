// The two live score XML feeds. Each relays one upstream XML document
// through the site's own address: the decoded text is written as one value,
// unchanged, under the content type text/xml. The two classes differ only
// in their row of the table below.

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/common/page.hpp"
#include "platform/host/page_settings.hpp"

namespace golvia {

namespace {

struct feed_edition {
    std::u16string_view class_name;
    std::u16string_view document;  // appended to ScoreSiteBase
    std::int32_t first_line;
};

constexpr feed_edition livescore_edition{u"a2dJslivescore", u"js/livescore.xml", 1};
constexpr feed_edition livescore_all_edition{u"a2dJslivescoreal", u"js/livescore_all.xml", 5};

class xml_feed : public runtime::frame {
public:
    explicit xml_feed(const feed_edition& edition) : frame(edition.class_name), edition_(edition) {}

protected:
    void write_page() {
        const std::int32_t line = edition_.first_line;
        at(line);
        runtime::held(runtime::slots().Response).put("ContentType", platform::variant::fixed(u"text/xml"));
        kerbix_ = create_object(line + 1, runtime::extraction_component);
        at(line + 2);
        address_ = platform::joined({platform::site().score_site_base, edition_.document});
        at(line + 3);
        write(line + 3, kerbix_->call("getUrl", {&address_, 1}));
    }

private:
    const feed_edition& edition_;
    platform::object_ref kerbix_;
    platform::variant address_;
};

}  // namespace

GOLVIA_PAGE(xml_feed, livescore_edition);
GOLVIA_PAGE(xml_feed, livescore_all_edition);

}  // namespace golvia
