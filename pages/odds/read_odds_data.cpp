// The odds data feed ("readOddsData.asp"): the document of the odds page's
// hidden frame. It relays the upstream odds site's "i.asp" unchanged in
// one write; that document puts the current odds update string into the
// odds page's field newzt. A failed fetch answers an empty document, and
// newzt keeps its value.

#include "pages/common/page.hpp"
#include "platform/settings.hpp"

namespace golvia {

class a2dreadoddsdata : public page<a2dreadoddsdata> {
public:
    a2dreadoddsdata() : page(u"a2dreadoddsdata") {}

    static std::span<const platform::member<a2dreadoddsdata>> members() {
        static const platform::member<a2dreadoddsdata> table[] = {
            {"OnEndPage", nullptr, nullptr, &a2dreadoddsdata::OnEndPage},
            {"I_init", nullptr, nullptr, &a2dreadoddsdata::I_init},
        };
        return table;
    }

    platform::variant I_init(platform::arguments) {
        run_entry([&] {
            // Kept until the page object goes, as the fetch is its only use.
            extraction_ = create_object(1619, runtime::extraction_component);
            at(1620);
            const platform::variant address(runtime::joined({platform::site().OddsSiteBase, u"i.asp"}));
            write(1620, extraction_->call("getUrl", {&address, 1}));
        });
        return {};
    }

private:
    platform::object_ref extraction_;
};

GOLVIA_PAGE(a2dreadoddsdata);

}  // namespace golvia
