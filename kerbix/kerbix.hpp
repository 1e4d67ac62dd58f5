#pragma once
// The extraction component's one class, registered as "Tarvik.kerbix":
// fetch and decode of an upstream page, and the marker extraction.

#include "kerbix/extraction.hpp"
#include "kerbix/register.hpp"
#include "platform/object/object.hpp"
#include "platform/object/registry.hpp"
#include "runtime/frame.hpp"

namespace kerbix {

class kerbix : public runtime::frame, public platform::dispatched<kerbix> {
public:
    kerbix() : frame(u"a2dclass") {}
    static std::span<const platform::member<kerbix>> members();

    platform::variant OnEndPage(platform::arguments);
    platform::variant I_init(platform::arguments);
    platform::variant getUrl(platform::arguments args);
    platform::variant GetAll(platform::arguments args);
    platform::variant BytesChangeToBstr(platform::arguments args);
    platform::variant manage(platform::arguments);

    // The setters store a value without converting it, so an unsuitable inputType raises its
    // failure in manage and not at the assignment.
    void set_inputStr(platform::variant v) { state_.in.inputStr = std::move(v); }
    void set_inputTag1(platform::variant v) { state_.in.inputTag1 = std::move(v); }
    void set_inputNum1(platform::variant v) { state_.in.inputNum1 = std::move(v); }
    void set_inputPos1(platform::variant v) { state_.in.inputPos1 = std::move(v); }
    void set_inputTag1Tag(platform::variant v) { state_.in.inputTag1Tag = std::move(v); }
    void set_inputTag2(platform::variant v) { state_.in.inputTag2 = std::move(v); }
    void set_inputNum2(platform::variant v) { state_.in.inputNum2 = std::move(v); }
    void set_inputPos2(platform::variant v) { state_.in.inputPos2 = std::move(v); }
    void set_inputTag2Tag(platform::variant v) { state_.in.inputTag2Tag = std::move(v); }
    void set_inputType(platform::variant v) { state_.in.inputType = std::move(v); }
    platform::variant outputStr();

private:
    platform::object_ref http_;  // the client of the fetch in progress
    // Lives as long as the object, so inputs that are not set again carry over into the next
    // manage.
    extraction state_;
};

}  // namespace kerbix

