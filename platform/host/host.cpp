#include "platform/host/host.hpp"

#include "platform/codec/codec.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/text/ascii_case.hpp"
#include "platform/text/gbk_text.hpp"
#include "platform/text/percent.hpp"

namespace platform {

// ---------------------------------------------------------------- request

namespace {

// A query name or value as code page 936 text.
std::u16string query_text(std::string_view raw) {
    std::string bytes;
    percent_decode(raw, percent_mode::query, bytes);
    return decode_gbk(bytes);
}

}  // namespace

request::request(std::string_view raw_query) {
    while (!raw_query.empty()) {
        std::size_t amp = raw_query.find('&');
        std::string_view pair = raw_query.substr(0, amp);
        raw_query = amp == std::string_view::npos ? std::string_view() : raw_query.substr(amp + 1);
        if (pair.empty()) {
            continue;
        }
        std::size_t eq = pair.find('=');
        // Names match without regard to the letter case of ASCII letters.
        std::u16string name = ascii_lowered(query_text(pair.substr(0, eq)));
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        values_.emplace(std::move(name), query_text(value));
    }
}

std::span<const member<request>> request::members() {
    static const member<request> table[] = {
        {"querystring", nullptr, nullptr, &request::querystring},
    };
    return table;
}

variant request::querystring(arguments args) {
    const std::u16string name = ascii_lowered(argument(args, 0).to_text());
    std::u16string joined;
    auto [first, last] = values_.equal_range(name);
    for (auto it = first; it != last; ++it) {
        if (it != first) {
            joined += u", ";
        }
        joined += it->second;
    }
    return variant(std::move(joined));
}

// ---------------------------------------------------------------- response

std::span<const member<response>> response::members() {
    static const member<response> table[] = {
        {"Write", nullptr, nullptr, &response::write},
        {"ContentType", &response::content_type, &response::set_content_type, nullptr},
    };
    return table;
}

namespace {
// Shorter texts are copied: a piece of their own would cost more.
constexpr std::size_t shared_piece_units = 512;
// A run starts with the capacity for many of them, rather than growing from
// a few.
constexpr std::size_t run_units = 4096;
}  // namespace

variant response::write(arguments args) {
    append_value(argument(args, 0));
    return {};
}

void response::append(std::u16string_view text) {
    if (run_.empty()) {
        run_.reserve(run_units);
    }
    run_.append(text);
    size_ += text.size();
}

void response::append_value(const variant& value) {
    // Held as bytes whatever its length: a copy would decode it.
    if (const gbk_text* held = value.as_gbk_text()) {
        close_run();
        size_ += held->byte_size();
        pieces_.push_back(value);
        return;
    }
    if (!value.is_text()) {
        append(value.to_text());
        return;
    }
    const std::u16string_view text = value.text();
    if (text.size() < shared_piece_units) {
        append(text);
        return;
    }
    close_run();
    size_ += text.size();
    pieces_.push_back(value);
}

void response::close_run() {
    if (!run_.empty()) {
        pieces_.emplace_back(std::move(run_));
        run_ = {};
    }
}

std::u16string response::body() const {
    std::u16string whole;
    whole.reserve(size_);
    for (const variant& piece : pieces_) {
        whole += piece.text();
    }
    return whole + run_;
}

// Held bytes go out as parts of their own, except short ones, which are
// copied like short texts.
page_bytes response::encoded_body() const {
    std::size_t capacity = 2 * run_.size();
    for (const variant& piece : pieces_) {
        if (const gbk_text* held = piece.as_gbk_text()) {
            capacity += held->byte_size() < shared_piece_units ? held->byte_size() : 0;
        } else {
            capacity += 2 * piece.text().size();
        }
    }
    gbk_writer writer(capacity);
    std::vector<page_bytes::insert> inserts;
    for (const variant& piece : pieces_) {
        const gbk_text* held = piece.as_gbk_text();
        if (!held) {
            writer.append(piece.text());
        } else if (held->byte_size() < shared_piece_units) {
            held->each_piece([&](std::string_view piece) { writer.append_bytes(piece); });
        } else {
            inserts.push_back({writer.end_text(), piece});
        }
    }
    writer.append(run_);
    return page_bytes(writer.finish(), std::move(inserts));
}

variant response::content_type() { return content_type_; }

// A text is kept as it is; any other value as its text.
void response::set_content_type(variant value) {
    content_type_ = value.is_text() ? std::move(value) : variant(value.to_text());
}

// ---------------------------------------------------------------- context

object_context::object_context(object_ref request, object_ref response)
    : request_(std::move(request)), response_(std::move(response)) {}

std::span<const member<object_context>> object_context::members() {
    static const member<object_context> table[] = {
        {"Item", nullptr, nullptr, &object_context::item},
    };
    return table;
}

variant object_context::item(arguments args) {
    static constexpr std::pair<std::string_view, host_item> items[] = {
        {"Server", host_item::server},   {"Application", host_item::application}, {"Session", host_item::session},
        {"Request", host_item::request}, {"Response", host_item::response},
    };
    const variant& given = argument(args, 0);
    // A text is read where it is held; any other value as its text.
    const std::u16string converted = given.is_text() ? std::u16string() : given.to_text();
    const std::u16string_view name = given.is_text() ? given.text() : std::u16string_view(converted);
    for (const auto& [item_name, which] : items) {
        if (ascii_iequals(item_name, name)) {
            return item_of(which);
        }
    }
    fail(invalid_argument_number);
}

object_ref object_context::item_of(host_item which) {
    switch (which) {
        case host_item::server:
            return object_ref(shared_from_this(), &server_);
        case host_item::application:
            return object_ref(shared_from_this(), &application_);
        case host_item::session:
            return object_ref(shared_from_this(), &session_);
        case host_item::request:
            return request_;
        case host_item::response:
            return response_;
    }
    fail(invalid_argument_number);
}

namespace {
// The request and response of one request in one allocation.
struct request_and_response {
    explicit request_and_response(std::string_view raw_query) : request(raw_query) {}
    platform::request request;
    platform::response response;
};
}  // namespace

request_objects make_request_objects(std::string_view raw_query) {
    const auto both = std::make_shared<request_and_response>(raw_query);
    request_objects made;
    made.request = std::shared_ptr<platform::request>(both, &both->request);
    made.response = std::shared_ptr<platform::response>(both, &both->response);
    made.context = std::make_shared<object_context>(made.request, made.response);
    return made;
}

object_ref get_object_context() { return current_page_locals().context; }

context_scope::context_scope(object_ref context) : previous_(std::move(current_page_locals().context)) {
    current_page_locals().context = std::move(context);
}

context_scope::~context_scope() { current_page_locals().context = std::move(previous_); }

}  // namespace platform
