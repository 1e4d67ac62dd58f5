#include "tests/support/fake_http.hpp"

#include "platform/components/registration.hpp"
#include "platform/object/object.hpp"
#include "platform/object/registry.hpp"

namespace test_support {

namespace {

using namespace platform;

// Holds one exchange at a time: readyState goes from 0 to 1 in open and to 4 once send has found
// an answer.
class fake_client : public dispatched<fake_client> {
public:
    explicit fake_client(std::shared_ptr<fake_http::state> state) : state_(std::move(state)) {}

    static std::span<const member<fake_client>> members() {
        // Static because the returned span only points at the table and does not own it.
        static const member<fake_client> table[] = {
            {"open", nullptr, nullptr, &fake_client::open},
            {"send", nullptr, nullptr, &fake_client::send},
            {"readyState", &fake_client::ready_state},
            {"responseBody", &fake_client::response_body},
            {"status", &fake_client::status},
        };
        return table;
    }

    variant open(arguments args) {
        // Only the argument at index 1, the address, is used; the others are ignored.
        url_ = to_ascii(argument(args, 1).to_text());
        ready_state_ = 1;
        return {};
    }

    variant send(arguments) {
        std::lock_guard lock(state_->mutex);
        // Recorded before the lookup, so that requested() also lists addresses that have no
        // answer.
        state_->requested.push_back(url_);
        auto found = state_->answers.find(url_);
        // fail has to leave the method here, since the next line reads through found.
        if (found == state_->answers.end()) fail(invalid_argument_number);
        status_ = found->second.first;
        body_ = found->second.second;
        ready_state_ = 4;
        return {};
    }

    variant ready_state() { return variant(ready_state_); }
    variant response_body() { return variant(bytes(body_.begin(), body_.end())); }
    variant status() { return variant(status_); }

private:
    // Narrows each UTF-16 unit to one char, so only ASCII addresses come through unchanged.
    static std::string to_ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

    std::shared_ptr<fake_http::state> state_;
    std::string url_;
    std::int32_t ready_state_ = 0;
    std::int32_t status_ = 0;
    std::string body_;
};

}  // namespace

fake_http::fake_http() : state_(std::make_shared<state>()) {
    register_components(objects());
    // The factory captures the shared state and not this, so a client still held after fake_http
    // is gone keeps its state alive.
    objects().add("Microsoft.XMLHTTP", [s = state_] { return std::make_shared<fake_client>(s); });
}

fake_http::~fake_http() { objects().remove("Microsoft.XMLHTTP"); }

void fake_http::serve(const std::string& url, std::string body, int status) {
    std::lock_guard lock(state_->mutex);
    state_->answers[url] = {status, std::move(body)};
}

std::vector<std::string> fake_http::requested() const {
    std::lock_guard lock(state_->mutex);
    return state_->requested;
}

}  // namespace test_support
