#pragma once
// An in-process stand-in for "Microsoft.XMLHTTP": serves canned upstream
// answers by address and records every address fetched, in order. An
// address it does not know fails like an unreachable host.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace test_support {

class fake_http {
public:
    // Registers itself under "Microsoft.XMLHTTP" (and the real text stream
    // under "adodb.stream") for its lifetime.
    fake_http();
    ~fake_http();
    fake_http(const fake_http&) = delete;
    fake_http& operator=(const fake_http&) = delete;

    // `body` is sent as it stands (normally GBK bytes).
    void serve(const std::string& url, std::string body, int status = 200);
    std::vector<std::string> requested() const;

    struct state {
        std::mutex mutex;
        std::map<std::string, std::pair<int, std::string>> answers;
        std::vector<std::string> requested;
    };

private:
    std::shared_ptr<state> state_;
};

}  // namespace test_support
