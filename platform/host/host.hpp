#pragma once
// The host objects of one request: the object context with its five items,
// Request, Response, and Server, Application and Session (which offer no
// operations). The host makes a set per request and makes its context the
// current one of the page while it runs.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/page_bytes.hpp"
#include "platform/object/object.hpp"

namespace platform {

// Request: "querystring"(name) gives the decoded value, empty text when the
// name is absent. Values are percent-decoded, "+" is a blank, the bytes are
// read as code page 936, and a name given twice yields the values joined by
// ", ".
class request : public dispatched<request> {
public:
    explicit request(std::string_view raw_query);
    static std::span<const member<request>> members();

    variant querystring(arguments args);

private:
    std::multimap<std::u16string, std::u16string> values_;  // by decoded name, ASCII letters in lower case
};

// Response: "Write"(value) appends text unchanged, a number as its digits,
// empty as nothing; "ContentType" is "text/html" unless the page sets it.
// A long text is kept as the value that holds it, shared and not copied:
// a page that writes a region it still holds costs no second copy of it,
// and a relayed upstream page held as its code page 936 bytes is written
// out as them, never decoded here.
class response : public dispatched<response> {
public:
    static std::span<const member<response>> members();

    variant write(arguments args);
    variant content_type();
    void set_content_type(variant value);

    // The fast paths of the page runtime for the texts it writes.
    void append(std::u16string_view text);
    void append_value(const variant& value);

    // What the page wrote, as one text and as code page 936.
    std::u16string body() const;
    page_bytes encoded_body() const;
    std::u16string_view content_type_text() const { return content_type_.text(); }

private:
    void close_run();

    std::vector<variant> pieces_;  // texts
    std::u16string run_;           // short texts written since the last piece
    std::size_t size_ = 0;         // units, and bytes of the texts held as bytes
    variant content_type_ = variant::fixed(u"text/html");
};

// Server, Application, Session: taken by every page, never called.
class inert_host_object : public dispatched<inert_host_object> {
public:
    static std::span<const member<inert_host_object>> members() { return {}; }
};

// The object context: "Item"(name) for the five host objects; an unknown
// name is failure 5. Server, Application and Session live in the context
// itself, not in allocations of their own.
class object_context : public dispatched<object_context>, public std::enable_shared_from_this<object_context> {
public:
    enum class host_item { server, application, session, request, response };

    object_context(object_ref request, object_ref response);
    static std::span<const member<object_context>> members();

    variant item(arguments args);
    // What Item gives for the item's name, without a call by name: the page
    // frame takes all five on every activation.
    object_ref item_of(host_item which);

private:
    inert_host_object server_, application_, session_;
    object_ref request_, response_;
};

// The host objects of one request, ready to run a page.
struct request_objects {
    std::shared_ptr<platform::request> request;
    std::shared_ptr<platform::response> response;
    std::shared_ptr<object_context> context;
};
request_objects make_request_objects(std::string_view raw_query);

// GetObjectContext: the context of the running page's request, or nothing.
object_ref get_object_context();

// Makes a context the running page's one for as long as it lives.
class context_scope {
public:
    explicit context_scope(object_ref context);
    ~context_scope();
    context_scope(const context_scope&) = delete;
    context_scope& operator=(const context_scope&) = delete;

private:
    object_ref previous_;
};

}  // namespace platform
