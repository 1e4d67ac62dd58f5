#pragma once
// Runs a page class as the host does: creates it by its registered name
// with a fresh set of host objects, calls I_init and OnEndPage on this
// thread, and hands back what the page wrote and what it logged.

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

struct page_output {
    std::u16string body;
    std::u16string content_type;
    std::vector<std::string> log;  // event log texts, UTF-8
};

// Registers kerbix and golvia once and keeps the event log in memory.
void use_libraries();

page_output run_page(std::string_view class_name, std::string_view raw_query = {});
// "Golvia." + the class name.
std::string registered_name(std::string_view class_name);

// The two texts of a failure report: the event log entry and what the
// handler writes into the page.
std::string logged(int number, std::string_view description, int line, std::string_view routine);
std::string inline_error(std::string_view description, int line, std::string_view routine);

// Leaves "Tarvik.kerbix" unregistered for as long as it lives.
class without_extraction_component {
public:
    without_extraction_component();
    ~without_extraction_component();
    without_extraction_component(const without_extraction_component&) = delete;
    without_extraction_component& operator=(const without_extraction_component&) = delete;
};

// UTF-8 source text as the system's UTF-16 text, for expectations.
std::u16string u16(std::string_view utf8);
std::string u8(std::u16string_view text);

}  // namespace test_support
