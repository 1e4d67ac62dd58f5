#include "platform/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/codec.hpp"
#include "platform/page_locals.hpp"
#include "platform/percent.hpp"
#include "platform/settings.hpp"
#include "platform/transfer_loop.hpp"

namespace platform {

namespace {

// ---------------------------------------------------------------- the handle

// Where pages block their thread, one easy handle per thread:
// curl_easy_reset between fetches clears the options but keeps the handle's
// live connections, so the fetches of one thread to the same upstream share
// a connection. Where the host runs pages as fibers, each transfer takes a
// handle of the thread's transfer loop, whose multi handle keeps the
// connections for every page of the thread.
CURL* thread_handle() {
    start_libcurl();
    struct holder {
        CURL* handle = curl_easy_init();
        ~holder() { curl_easy_cleanup(handle); }
    };
    thread_local holder held;
    return held.handle;
}

class easy_handle {
public:
    easy_handle()
        : host_(current_page_locals().host),
          handle_(host_ ? host_->transfers().take_handle() : thread_handle()) {
        if (!handle_) {
            throw failure(fetch_failed_number, u"cannot start an HTTP client");
        }
    }
    ~easy_handle() {
        if (host_ && handle_) {
            host_->transfers().give_back(handle_);
        }
    }
    easy_handle(const easy_handle&) = delete;
    easy_handle& operator=(const easy_handle&) = delete;

    CURL* get() const { return handle_; }
    CURLcode perform() { return host_ ? host_->transfers().perform(handle_, *host_) : curl_easy_perform(handle_); }

private:
    page_host* host_;
    CURL* handle_;
};

// ---------------------------------------------------------------- the address

bool allowed_in_url(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // RFC 3986 unreserved and reserved characters; "%" only as an escape.
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(static_cast<char>(c)) != std::string_view::npos;
}

// Blanks, controls, non-ASCII characters (as their UTF-8 bytes) and the
// other characters a URL may not hold are percent-encoded; escapes already
// present are kept as they are.
std::string escape_url(std::u16string_view url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string raw = to_utf8(url);
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        auto c = static_cast<unsigned char>(raw[i]);
        if (percent_escape_at(raw, i) || allowed_in_url(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

// ---------------------------------------------------------------- one GET

// The body as it arrives (after decompression); more than the limit ends
// the transfer as a failed fetch. Room for an announced length is made at
// once, so that a large page is not copied as it grows.
struct body_sink {
    CURL* curl;
    bytes data;
    std::size_t limit;
};

std::size_t take_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& sink = *static_cast<body_sink*>(user);
    std::size_t length = size * count;
    if (length > sink.limit - sink.data.size()) {
        return 0;
    }
    if (sink.data.empty()) {
        curl_off_t announced = -1;
        curl_easy_getinfo(sink.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        if (announced > 0) {
            sink.data.reserve(std::min(static_cast<std::size_t>(announced), sink.limit));
        }
    }
    const auto* arrived = reinterpret_cast<const std::uint8_t*>(data);
    sink.data.insert(sink.data.end(), arrived, arrived + length);
    return length;
}

struct get_result {
    CURLcode code;
    std::string message;
    std::int32_t status;
    variant body;  // bytes, shared by the fetches that share the GET
};

get_result perform_get(const std::string& url, const std::string& user, const std::string& password) {
    const fetch_settings& limits = fetch();
    easy_handle handle;
    CURL* curl = handle.get();
    char error[CURL_ERROR_SIZE] = "";
    body_sink sink{curl, {}, static_cast<std::size_t>(limits.max_bytes)};

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout_ms));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeout_ms));
    // An announced length over the limit fails before the body is read.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // the process has many threads
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, take_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    if (!user.empty() || !password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    }

    get_result result{handle.perform(), {}, 0, {}};
    if (result.code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        result.status = static_cast<std::int32_t>(status);
        result.body = variant(std::move(sink.data));
    } else {
        result.message = error[0] ? error : curl_easy_strerror(result.code);
    }
    // The handle must not keep pointers into this frame.
    curl_easy_reset(curl);
    return result;
}

// ---------------------------------------------------------------- coalescing

// Fetches in flight, by what makes two fetches identical: the address as
// sent and the credentials. The first fetch of an address makes the GET;
// fetches that start while it is in flight wait for its outcome and share
// it. It leaves the table before it tells its outcome, so that a fetch
// that starts after it finished makes a GET of its own. The fetch time
// limit bounds the wait.
class fetches_in_flight {
public:
    get_result get(const std::string& url, const std::string& user, const std::string& password) {
        const key identity{url, user, password};
        std::shared_ptr<shared_fetch> fetch;
        bool first = false;
        {
            const std::lock_guard lock(mutex_);
            auto [found, inserted] = fetches_.try_emplace(identity);
            if (inserted) {
                found->second = std::make_shared<shared_fetch>();
            }
            fetch = found->second;
            first = inserted;
        }
        if (!first) {
            return outcome_of(*fetch);
        }
        get_result outcome = get_once(url, user, password);
        {
            const std::lock_guard lock(mutex_);
            fetches_.erase(identity);
        }
        std::vector<page_host::resumption> suspended;
        {
            const std::lock_guard lock(fetch->mutex);
            fetch->outcome = outcome;
            suspended.swap(fetch->suspended);
        }
        fetch->told.notify_all();
        for (const page_host::resumption& resume : suspended) {
            resume();
        }
        return outcome;
    }

private:
    using key = std::tuple<std::string, std::string, std::string>;
    struct shared_fetch {
        std::mutex mutex;
        std::condition_variable told;  // the fetches that block their thread
        std::vector<page_host::resumption> suspended;  // the pages that gave theirs to others
        std::optional<get_result> outcome;
    };

    // A page that the host runs as a fiber suspends until the first fetch
    // resumes it; elsewhere the fetch blocks its thread.
    static get_result outcome_of(shared_fetch& fetch) {
        std::unique_lock lock(fetch.mutex);
        page_host* host = current_page_locals().host;
        if (host && !fetch.outcome) {
            fetch.suspended.push_back(host->resumption_of_running_page());
            lock.unlock();
            host->suspend();
            lock.lock();
        }
        fetch.told.wait(lock, [&] { return fetch.outcome.has_value(); });
        return *fetch.outcome;
    }

    // Whatever happens, the fetches waiting on this one are told.
    static get_result get_once(const std::string& url, const std::string& user, const std::string& password) {
        try {
            return perform_get(url, user, password);
        } catch (const failure& f) {
            return {CURLE_FAILED_INIT, to_utf8(f.description()), 0, {}};
        }
    }

    std::mutex mutex_;
    std::map<key, std::shared_ptr<shared_fetch>> fetches_;
};

fetches_in_flight& in_flight() {
    static fetches_in_flight table;
    return table;
}

}  // namespace

// ---------------------------------------------------------------- members

std::span<const member<http_client>> http_client::members() {
    static const member<http_client> table[] = {
        {"open", nullptr, nullptr, &http_client::open},
        {"send", nullptr, nullptr, &http_client::send},
        {"readyState", &http_client::ready_state},
        {"responseBody", &http_client::response_body},
        {"status", &http_client::status},
    };
    return table;
}

// open(method, url, async, user, password). Only GET is offered, and every
// send is synchronous whatever `async` says.
variant http_client::open(arguments args) {
    std::u16string method = argument(args, 0).to_text();
    bool is_get = method.size() == 3 && (method[0] | 0x20) == u'g' && (method[1] | 0x20) == u'e' &&
                  (method[2] | 0x20) == u't';
    if (!is_get) {
        fail(invalid_argument_number);
    }
    url_ = escape_url(argument(args, 1).to_text());
    user_ = to_utf8(argument(args, 3).to_text());
    password_ = to_utf8(argument(args, 4).to_text());
    ready_state_ = 1;
    status_ = 0;
    body_ = variant(bytes{});
    return {};
}

variant http_client::send(arguments) {
    if (ready_state_ != 1) {
        fail(invalid_argument_number);
    }
    get_result result = fetch().coalesce ? in_flight().get(url_, user_, password_)
                                         : perform_get(url_, user_, password_);
    if (result.code != CURLE_OK) {
        throw failure(fetch_failed_number, from_utf8(result.message));
    }
    status_ = result.status;
    body_ = std::move(result.body);
    ready_state_ = 4;
    return {};
}

variant http_client::ready_state() { return variant(ready_state_); }
variant http_client::response_body() { return body_; }
variant http_client::status() { return variant(status_); }

}  // namespace platform
