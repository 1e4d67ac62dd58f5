#include "kerbix/kerbix.hpp"

#include "platform/host/page_settings.hpp"

namespace kerbix {

using platform::variant;
using runtime::held;

// After the name, a row holds a getter, a setter and a method, null or left out where the member
// has none. The inputs are therefore write-only and outputStr is read-only. The table is static
// because the returned span only points at it.
std::span<const platform::member<kerbix>> kerbix::members() {
    // In the interface order of the class.
    static const platform::member<kerbix> table[] = {
        {"OnEndPage", nullptr, nullptr, &kerbix::OnEndPage},
        {"I_init", nullptr, nullptr, &kerbix::I_init},
        {"getUrl", nullptr, nullptr, &kerbix::getUrl},
        {"GetAll", nullptr, nullptr, &kerbix::GetAll},
        {"BytesChangeToBstr", nullptr, nullptr, &kerbix::BytesChangeToBstr},
        {"manage", nullptr, nullptr, &kerbix::manage},
        {"inputStr", nullptr, &kerbix::set_inputStr},
        {"inputTag1", nullptr, &kerbix::set_inputTag1},
        {"inputNum1", nullptr, &kerbix::set_inputNum1},
        {"inputPos1", nullptr, &kerbix::set_inputPos1},
        {"inputTag1Tag", nullptr, &kerbix::set_inputTag1Tag},
        {"inputTag2", nullptr, &kerbix::set_inputTag2},
        {"inputNum2", nullptr, &kerbix::set_inputNum2},
        {"inputPos2", nullptr, &kerbix::set_inputPos2},
        {"inputTag2Tag", nullptr, &kerbix::set_inputTag2Tag},
        {"inputType", nullptr, &kerbix::set_inputType},
        {"outputStr", &kerbix::outputStr},
    };
    return table;
}

variant kerbix::OnEndPage(platform::arguments) { return {}; }

variant kerbix::I_init(platform::arguments) {
    run_entry([] {});
    return {};
}

variant kerbix::getUrl(platform::arguments args) {
    variant body = GetAll(args);
    const variant charset = variant::fixed(u"GB2312");
    const variant decode_args[] = {body, charset};
    return BytesChangeToBstr(decode_args);
}

// Every step is in ignore-failures mode: a failing step is skipped.
template <class Step>
static void ignoring_failure(Step&& step) {
    // Only platform::failure is swallowed; any other exception still leaves the calling method.
    try {
        step();
    } catch (const platform::failure&) {
    }
}

variant kerbix::GetAll(platform::arguments args) {
    const variant& url = platform::argument(args, 0);
    variant result;
    ignoring_failure([&] { http_ = platform::create_object(u"Microsoft.XMLHTTP"); });
    ignoring_failure([&] {
        const variant open_args[] = {variant::fixed(u"Get"), url, variant(false), variant(u""), variant(u"")};
        held(http_).call("open", open_args);
    });
    ignoring_failure([&] { held(http_).call("send", {}); });
    bool completed = false;
    // The false passed to open makes the request synchronous, so send returns after the exchange
    // has ended, and 4 is the completed state. If the state cannot be read, completed stays false
    // and the caller gets an unset value. The HTTP status is not looked at, so the body of an
    // error page is returned like any other.
    ignoring_failure([&] { completed = held(http_).get("readyState").to_i32() == 4; });
    if (!completed) {
        return {};
    }
    ignoring_failure([&] { result = held(http_).get("responseBody"); });
    http_ = nullptr;
    return result;
}

variant kerbix::BytesChangeToBstr(platform::arguments args) {
    const variant& body = platform::argument(args, 0);
    const variant& charset = platform::argument(args, 1);
    platform::object_ref stream;
    variant result;
    ignoring_failure([&] { stream = platform::create_object(u"adodb.stream"); });
    ignoring_failure([&] { held(stream).put("Type", platform::i16(1)); });
    ignoring_failure([&] { held(stream).put("Mode", platform::i16(3)); });
    ignoring_failure([&] { held(stream).call("Open", {}); });
    ignoring_failure([&] { held(stream).call("Write", {&body, 1}); });
    // The bytes go in while the stream is binary. ADODB lets Type change only at position 0, so
    // the rewind has to come before the switch to text, and Charset has to be set before ReadText
    // decodes.
    ignoring_failure([&] { held(stream).put("Position", variant(std::int32_t{0})); });
    ignoring_failure([&] { held(stream).put("Type", platform::i16(2)); });
    ignoring_failure([&] { held(stream).put("Charset", charset); });
    ignoring_failure([&] { result = held(stream).call("ReadText", {}); });
    ignoring_failure([&] { held(stream).call("Close", {}); });
    return result;
}

variant kerbix::manage(platform::arguments) {
    state_.manage();
    return {};
}

variant kerbix::outputStr() { return state_.output(platform::site().component_banner); }

}  // namespace kerbix

void kerbix_register(platform::registry& into) {
    into.add("Tarvik.kerbix", [] { return std::make_shared<kerbix::kerbix>(); });
}
