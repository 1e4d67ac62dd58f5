// The odds data feed ("readOddsData.asp"): the document of the odds page's
// hidden frame. It relays the upstream odds site's "i.asp" unchanged in
// one write; that document puts the current odds update string into the
// odds page's field newzt. A failed fetch answers an empty document, and
// newzt keeps its value.

#include "pages/common/page.hpp"
#include "platform/host/page_settings.hpp"

namespace golvia {

namespace {

constexpr single_page a2dreadoddsdata{u"a2dreadoddsdata"};

class odds_data_feed : public runtime::frame {
public:
    explicit odds_data_feed(const single_page& row) : frame(row.class_name) {}

protected:
    void write_page() {
        // Kept until the page object goes, as the fetch is its only use.
        extraction_ = create_object(1619, runtime::extraction_component);
        at(1620);
        const platform::variant address(platform::joined({platform::site().odds_site_base, u"i.asp"}));
        write(1620, extraction_->call("getUrl", {&address, 1}));
    }

private:
    platform::object_ref extraction_;
};

}  // namespace

GOLVIA_PAGE(odds_data_feed, a2dreadoddsdata);

}  // namespace golvia
