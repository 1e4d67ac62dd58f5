#include "runtime/frame.hpp"

#include "platform/codec/codec.hpp"
#include "platform/host/page_locals.hpp"
#include "platform/object/registry.hpp"
#include "platform/telemetry/event_log.hpp"
#include "platform/text/edits.hpp"
#include "platform/text/gbk_text.hpp"

namespace runtime {

// The running page's slots of this library: each library that compiles the
// runtime in takes a key of its own.
host_slots& slots() {
    static const std::size_t key = platform::new_page_local_key();
    return platform::current_page_locals().get<host_slots>(key);
}

namespace {

std::u16string digits(std::int64_t number) {
    std::string ascii = std::to_string(number);
    return std::u16string(ascii.begin(), ascii.end());
}

void response_write(std::u16string_view text) {
    host_slots& s = slots();
    if (s.direct_response) {
        s.direct_response->append(text);
        return;
    }
    platform::variant value(text);
    held(s.Response).call("Write", {&value, 1});
}

// A text value goes to the response as it is, without a copy.
void response_write_value(const platform::variant& value) {
    // Null, bytes and objects have no text: the step then fails before anything is written.
    if (!value.is_text()) {
        response_write(std::u16string_view(value.to_text()));
        return;
    }
    host_slots& s = slots();
    if (s.direct_response) {
        s.direct_response->append_value(value);
        return;
    }
    held(s.Response).call("Write", {&value, 1});
}

}  // namespace

void frame::activate() {
    // Ignore-failures mode: whatever cannot be had leaves its slot empty.
    host_slots& s = slots();
    // Cleared first, so that no slot, direct_response above all, still refers to an object of an
    // earlier activation.
    s = host_slots{};
    try {
        context_ = platform::get_object_context();
    } catch (const platform::failure&) {
        // With no context the cast below gives null, and each by-name lookup then fails in held
        // and leaves its slot empty.
        context_ = nullptr;
    }
    using item = platform::object_context::host_item;
    static constexpr struct {
        const char16_t* name;
        item which;
        platform::object_ref host_slots::*slot;
    } items[] = {
        {u"Server", item::server, &host_slots::Server},
        {u"Application", item::application, &host_slots::Application},
        {u"Session", item::session, &host_slots::Session},
        {u"Request", item::request, &host_slots::Request},
        {u"Response", item::response, &host_slots::Response},
    };
    // The host's own context gives its items without calls by name.
    if (auto* own = dynamic_cast<platform::object_context*>(context_.get())) {
        for (const auto& i : items) {
            s.*i.slot = own->item_of(i.which);
        }
    } else {
        for (const auto& i : items) {
            try {
                const platform::variant item_name = platform::variant::fixed(i.name);
                s.*i.slot = held(context_).call("Item", {&item_name, 1}).as_object();
            } catch (const platform::failure&) {
                s.*i.slot = nullptr;
            }
        }
    }
    // A plain pointer to the object that Response keeps alive, so the two must change together. It
    // is null when the slot is empty or holds another kind of response.
    s.direct_response = dynamic_cast<platform::response*>(s.Response.get());
}

void frame::handle(const platform::failure& f, std::u16string_view routine) {
    if (f.number() == platform::quiet_stop_number) {
        return;
    }
    const std::u16string number = digits(f.number());
    const std::u16string line = digits(line_);
    platform::log_error(
        platform::joined({number, u" ", f.description(), u" LINE #", line, u" Routine : ", class_name_, u".", routine}),
        f.number());
    response_write(
        platform::joined({u" Error ", f.description(), u" LINE", line, u" Routine : ", class_name_, u".", routine}));
}

void frame::write(std::int32_t line, std::u16string_view text) {
    line_ = line;
    response_write(text);
}

void frame::write(std::int32_t line, const platform::variant& value) {
    line_ = line;
    response_write_value(value);
}

void frame::write_line(std::int32_t line, std::u16string_view text) {
    line_ = line;
    // Two appends spare building a joined string; the by-name path builds one so that the text and
    // its line end go out in a single Write call.
    if (slots().direct_response) {
        slots().direct_response->append(text);
        slots().direct_response->append(u"\r\n");
        return;
    }
    std::u16string with_end(text);
    with_end += u"\r\n";
    response_write(with_end);
}

platform::object_ref frame::create_object(std::int32_t line, std::u16string_view registered_name) {
    line_ = line;
    return platform::create_object(registered_name);
}

platform::variant frame::extract(std::int32_t create_line, const extraction_rule& rule, const platform::variant& text,
                                 region_use use) {
    return cut(create_object(create_line, extraction_component), create_line + 1, text, rule, use);
}

fetched_region frame::fetch_and_extract(std::int32_t create_line, std::int32_t input_line,
                                        const platform::variant& address, const extraction_rule& rule,
                                        region_use use) {
    platform::object_ref component = create_object(create_line, extraction_component);
    at(create_line + 1);
    fetched_region fetched{component->call("getUrl", {&address, 1}), {}};
    // Moved, not copied: no reference stays here, so the one cut drops on its release line is the
    // last this step holds.
    fetched.region = cut(std::move(component), input_line, fetched.text, rule, use);
    return fetched;
}

platform::variant frame::cut(platform::object_ref component, std::int32_t input_line, const platform::variant& text,
                             const extraction_rule& rule, region_use use) {
    std::int32_t line = input_line;
    platform::variant region = rule.cut(*component, text, [&] { line_ = line++; });
    if (use == region_use::write) {
        write(line - 1, region);  // on the line that read it
    }
    at(line);
    component = nullptr;
    return region;
}

platform::object& held(const platform::object_ref& slot) {
    if (!slot) {
        platform::fail(platform::object_not_set_number);
    }
    return *slot;
}

platform::variant replace_all_held(const platform::variant& text, std::u16string_view from, std::u16string_view to) {
    if (const platform::gbk_text* held = text.as_gbk_text(); held && held->suffix().empty() && !from.empty()) {
        const std::optional<std::string> pattern = platform::exact_gbk(from);
        const std::optional<std::string> replacement = platform::exact_gbk(to);
        if (pattern && replacement) {
            std::shared_ptr<const platform::gbk_text> changed = held->replaced(*pattern, *replacement);
            return changed ? platform::variant(std::move(changed)) : text;
        }
    }
    return platform::variant(platform::replace_all(*text.to_shared_text(), from, to));
}

}  // namespace runtime
