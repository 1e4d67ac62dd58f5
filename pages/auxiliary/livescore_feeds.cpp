// The two live score XML feeds. Each relays one upstream XML document
// through the site's own address: the decoded text is written as one value,
// unchanged, under the content type text/xml. The two classes differ only
// in their row of the table below.

#include <cstdint>
#include <string>
#include <string_view>

#include "pages/common/page.hpp"
#include "platform/settings.hpp"

namespace golvia {

namespace {

struct feed_edition {
    std::u16string_view class_name;
    std::u16string_view document;  // appended to ScoreSiteBase
    std::int32_t first_line;
};

constexpr feed_edition livescore_edition{u"a2dJslivescore", u"js/livescore.xml", 1};
constexpr feed_edition livescore_all_edition{u"a2dJslivescoreal", u"js/livescore_all.xml", 5};

template <const feed_edition& edition>
class xml_feed : public page<xml_feed<edition>> {
public:
    xml_feed() : page<xml_feed>(edition.class_name) {}

    static std::span<const platform::member<xml_feed>> members() {
        static const platform::member<xml_feed> table[] = {
            {"OnEndPage", nullptr, nullptr, &xml_feed::OnEndPage},
            {"I_init", nullptr, nullptr, &xml_feed::I_init},
        };
        return table;
    }

    platform::variant I_init(platform::arguments) {
        this->run_entry([this] {
            const std::int32_t line = edition.first_line;
            this->at(line);
            runtime::held(runtime::slots().Response).put("ContentType", platform::variant::fixed(u"text/xml"));
            kerbix_ = this->create_object(line + 1, runtime::extraction_component);
            this->at(line + 2);
            address_ = runtime::joined({platform::site().ScoreSiteBase, edition.document});
            this->at(line + 3);
            this->write(line + 3, kerbix_->call("getUrl", {&address_, 1}));
        });
        return {};
    }

private:
    platform::object_ref kerbix_;
    platform::variant address_;
};

using a2dJslivescore = xml_feed<livescore_edition>;
using a2dJslivescoreal = xml_feed<livescore_all_edition>;

}  // namespace

GOLVIA_PAGE(a2dJslivescore);
GOLVIA_PAGE(a2dJslivescoreal);

}  // namespace golvia
