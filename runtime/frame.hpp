#pragma once
// The page frame shared by every class of both libraries: the activation
// prologue that fills this library's host object slots, the numbered steps
// of a routine body, and the common error handler in its forms for I_init,
// for fragment and include methods, and for private functions.
//
// A routine body is a straight sequence of steps, each starting with its
// page source line: `write_line(445, u"<html>");`, `at(457); address = ...;`.
// A failing step throws platform::failure; the routine's handler logs
//   NUMBER DESCRIPTION LINE #LINE Routine : CLASS.ROUTINE
// and writes inline, without a line end,
//    Error DESCRIPTION LINELINE Routine : CLASS.ROUTINE
// A failure while the handler itself writes leaves the routine (for I_init,
// it reaches the host).

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/host.hpp"
#include "platform/object/object.hpp"
#include "runtime/extraction_rule.hpp"

namespace runtime {

// This library's host object slots of the running page (each library that
// compiles the runtime in has its own set).
struct host_slots {
    platform::object_ref Server, Application, Session, Request, Response;
    // Response again when it is the host's own response object: texts are
    // then appended without a by-name call.
    platform::response* direct_response = nullptr;
};
host_slots& slots();

// One line of fixed output: its source line, its text, and whether CR LF
// follows it.
struct out_line {
    std::int32_t line;
    std::u16string_view text;
    bool line_end = true;
};
inline constexpr bool no_line_end = false;

// Whether an extraction step writes the region it reads, on the line it
// reads it.
enum class region_use { keep, write };

// The upstream text of a fetching extraction, and the region cut out of it.
struct fetched_region {
    platform::variant text;
    platform::variant region;
};

class frame {
public:
    explicit frame(std::u16string_view class_name) : class_name_(class_name) {}

protected:
    // I_init: the activation prologue, then the body; a failure ends it.
    template <class Body>
    void run_entry(Body&& body) {
        activate();
        line_scope scope(line_);
        try {
            body();
        } catch (const platform::failure& f) {
            handle(f, u"I_init");
        }
    }

    // A fragment or include method: a failure is reported and the method
    // returns normally.
    template <class Body>
    void run_method(std::u16string_view method, Body&& body) {
        line_scope scope(line_);
        try {
            body();
        } catch (const platform::failure& f) {
            handle(f, method);
        }
    }

    // A private function: a failure is reported and the function returns the
    // result it held; QuietStopError is raised again to the caller.
    template <class Result, class Body>
    Result run_private(std::u16string_view function, Result initial, Body&& body) {
        line_scope scope(line_);
        Result result = std::move(initial);
        try {
            body(result);
        } catch (const platform::failure& f) {
            if (f.number() == platform::quiet_stop_number) {
                throw platform::failure(platform::quiet_stop_number, u"");
            }
            handle(f, function);
        }
        return result;
    }

public:
    // Numbered steps; public so that the shared fragments can write through
    // the page that calls them.
    void at(std::int32_t line) { line_ = line; }
    void write(std::int32_t line, std::u16string_view text);  // no line end
    void write(std::int32_t line, const char16_t* text) { write(line, std::u16string_view(text)); }
    void write(std::int32_t line, const std::u16string& text) { write(line, std::u16string_view(text)); }
    void write(std::int32_t line, const platform::variant& value);  // no line end
    void write_line(std::int32_t line, std::u16string_view text);  // then CR LF
    void write_lines(std::span<const out_line> lines) {
        write_lines(lines, [](std::int32_t line) { return line; });
    }
    // Fixed lines numbered for this page by `renumber`: an edition numbered
    // from another edition's lines, or a fragment from its first line.
    template <class Renumber>
    void write_lines(std::span<const out_line> lines, Renumber&& renumber) {
        for (const out_line& l : lines) {
            if (l.line_end) {
                write_line(renumber(l.line), l.text);
            } else {
                write(renumber(l.line), l.text);
            }
        }
    }
    platform::object_ref create_object(std::int32_t line, std::u16string_view registered_name);
    // One extraction of `text`, numbered from `create_line`: the component
    // created; inputStr and the rule's inputs, one line each from the next
    // line; manage; the region read and rewritten (and written, by `use`);
    // the component released.
    platform::variant extract(std::int32_t create_line, const extraction_rule& rule, const platform::variant& text,
                              region_use use);
    // The same with the text fetched from `address` by the component on the
    // line after its creation, and inputStr set from `input_line`.
    fetched_region fetch_and_extract(std::int32_t create_line, std::int32_t input_line,
                                     const platform::variant& address, const extraction_rule& rule, region_use use);

protected:
    const platform::object_ref& object_context() const { return context_; }

private:
    // Each routine counts its own lines; a step before its first numbered
    // line reports 0.
    class line_scope {
    public:
        explicit line_scope(std::int32_t& line) : line_(line), saved_(line) { line_ = 0; }
        ~line_scope() { line_ = saved_; }
        line_scope(const line_scope&) = delete;
        line_scope& operator=(const line_scope&) = delete;

    private:
        std::int32_t& line_;
        std::int32_t saved_;
    };

    void activate();
    void handle(const platform::failure& f, std::u16string_view routine);
    // The steps of an extraction after the component's creation.
    platform::variant cut(platform::object_ref component, std::int32_t input_line, const platform::variant& text,
                          const extraction_rule& rule, region_use use);

    std::u16string_view class_name_;
    platform::object_ref context_;
    std::int32_t line_ = 0;
};

// The object a slot holds; an empty slot fails the step that uses it.
platform::object& held(const platform::object_ref& slot);

// platform::replace_all on a text value; one held as code page 936 bytes is
// replaced in its bytes and stays bytes, when both texts have bytes of
// their own there.
platform::variant replace_all_held(const platform::variant& text, std::u16string_view from, std::u16string_view to);

}  // namespace runtime
