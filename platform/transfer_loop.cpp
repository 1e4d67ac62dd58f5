#include "platform/transfer_loop.hpp"

#include <mutex>

#include <boost/asio/post.hpp>

namespace platform {

namespace asio = boost::asio;

void start_libcurl() {
    static std::once_flag started;
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

transfer_loop::transfer_loop(asio::io_context& io, std::size_t kept_connections)
    : io_(io), multi_((start_libcurl(), curl_multi_init())), timer_(io) {
    if (!multi_) {
        throw std::bad_alloc();
    }
    // libcurl's own measure, four per transfer in flight, would close most
    // connections whenever few transfers are in flight.
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(kept_connections));
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &transfer_loop::on_socket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &transfer_loop::on_timer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

transfer_loop::~transfer_loop() {
    // The sockets are libcurl's: let them go before it closes them.
    for (auto& [fd, socket] : sockets_) {
        socket->let_go();
    }
    sockets_.clear();
    curl_multi_cleanup(multi_);
    for (CURL* handle : spare_handles_) {
        curl_easy_cleanup(handle);
    }
}

CURL* transfer_loop::take_handle() {
    if (spare_handles_.empty()) {
        return curl_easy_init();
    }
    CURL* handle = spare_handles_.back();
    spare_handles_.pop_back();
    return handle;
}

void transfer_loop::give_back(CURL* handle) { spare_handles_.push_back(handle); }

CURLcode transfer_loop::perform(CURL* handle, page_host& host) {
    transfer waiting{CURLE_OK, false, host.resumption_of_running_page()};
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &waiting);
    if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // A page ended while it waits (the server stopping) takes its transfer
    // back before its frame goes.
    struct taken_back_unless_done {
        CURLM* multi;
        CURL* handle;
        const transfer& waiting;
        ~taken_back_unless_done() {
            if (!waiting.done) {
                curl_multi_remove_handle(multi, handle);
            }
        }
    } guard{multi_, handle, waiting};
    host.suspend();
    return waiting.result;
}

// ---------------------------------------------------------------- libcurl's callbacks

int transfer_loop::on_socket(CURL*, curl_socket_t fd, int what, void* self, void* socket) {
    auto& loop = *static_cast<transfer_loop*>(self);
    if (what == CURL_POLL_REMOVE) {
        auto found = loop.sockets_.find(fd);
        if (found != loop.sockets_.end()) {
            found->second->let_go();
            loop.sockets_.erase(found);
        }
        return 0;
    }
    return loop.watch(fd, what, static_cast<watched_socket*>(socket)) ? 0 : -1;
}

// libcurl may not be called from its own callbacks: a deadline is acted on
// from the loop. The zero deadline that every new transfer sets is posted
// rather than timed. libcurl tells each change of its next deadline, and
// most changes put it later (a transfer ends, the next one's timeout is
// further off): the timer is set again only when the deadline comes sooner
// than it would fire, and a timer that fires early waits on. Each setting
// of the loop's timer costs a system call when it is the thread's nearest.
int transfer_loop::on_timer(CURLM*, long timeout_ms, void* self) {
    auto& loop = *static_cast<transfer_loop*>(self);
    loop.deadline_.reset();
    if (timeout_ms == 0) {
        asio::post(loop.io_, [&loop] { loop.act(CURL_SOCKET_TIMEOUT, 0); });
    } else if (timeout_ms > 0) {
        loop.deadline_ = clock::now() + std::chrono::milliseconds(timeout_ms);
        if (!loop.timer_set_ || loop.timer_.expiry() > *loop.deadline_) {
            loop.set_timer(*loop.deadline_);
        }
    }
    return 0;
}

void transfer_loop::set_timer(clock::time_point when) {
    timer_set_ = true;
    timer_.expires_at(when);  // a wait under way ends as aborted
    timer_.async_wait([this](boost::system::error_code ec) {
        if (ec) {
            return;
        }
        timer_set_ = false;
        if (!deadline_) {
            return;
        }
        if (clock::now() < *deadline_) {
            set_timer(*deadline_);
            return;
        }
        deadline_.reset();
        act(CURL_SOCKET_TIMEOUT, 0);
    });
}

// ---------------------------------------------------------------- the loop

bool transfer_loop::watch(curl_socket_t fd, int what, watched_socket* known) {
    std::shared_ptr<watched_socket> socket;
    if (known) {
        socket = sockets_.at(fd);
    } else {
        socket = std::make_shared<watched_socket>(io_);
        boost::system::error_code ec;
        socket->descriptor.assign(fd, ec);
        if (ec) {
            return false;
        }
        sockets_[fd] = socket;
        curl_multi_assign(multi_, fd, socket.get());
    }
    socket->wanted = what;
    for (const int direction : {CURL_POLL_IN, CURL_POLL_OUT}) {
        if ((what & direction) && !(socket->waiting & direction)) {
            await_readiness(socket, direction);
        }
    }
    return true;
}

// One wait per direction at a time; after libcurl has acted, the wait is
// made again as long as libcurl still wants that direction.
void transfer_loop::await_readiness(const std::shared_ptr<watched_socket>& socket, int direction) {
    socket->waiting |= direction;
    const bool reading = direction == CURL_POLL_IN;
    const auto wait = reading ? asio::posix::descriptor_base::wait_read : asio::posix::descriptor_base::wait_write;
    socket->descriptor.async_wait(wait, [this, socket, direction, reading](boost::system::error_code ec) {
        socket->waiting &= ~direction;
        if (socket->removed || !(socket->wanted & direction)) {
            return;
        }
        const int ready = ec ? CURL_CSELECT_ERR : reading ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
        act(socket->descriptor.native_handle(), ready);
        if (!socket->removed && (socket->wanted & direction) && !(socket->waiting & direction)) {
            await_readiness(socket, direction);
        }
    });
}

void transfer_loop::act(curl_socket_t fd, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, fd, events, &running);
    finish_done_transfers();
}

// Each ended transfer leaves the multi handle, and its page is resumed
// from the loop (never from inside libcurl).
void transfer_loop::finish_done_transfers() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* handle = message->easy_handle;
        const CURLcode result = message->data.result;
        transfer* ended = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &ended);
        curl_multi_remove_handle(multi_, handle);
        ended->result = result;
        ended->done = true;
        ended->resume();
    }
}

}  // namespace platform
