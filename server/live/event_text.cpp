#include "server/live/event_text.hpp"

#include <charconv>

#include "platform/codec/codec.hpp"

namespace server::live {

namespace {

// A JSON string of a text, in UTF-8; no line ends stay raw, as an event's
// data line must hold none.
void append_json_string(std::string& out, std::u16string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : platform::to_utf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00").push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xf]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

std::string event_head(std::string_view run, std::uint64_t number, std::string_view type) {
    std::string out = "id: ";
    out.append(run).append("-").append(std::to_string(number)).append("\nevent: ");
    out.append(type).append("\ndata: ");
    return out;
}

void append_tables(std::string& out, const auto& tables) {
    out.append("\"tables\":{");
    bool first = true;
    for (const match_table* table : tables) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        append_json_string(out, table->name);
        out.push_back(':');
        append_json_string(out, table->markup);
    }
    out.push_back('}');
}

shared_event finished(std::uint64_t number, std::string text) {
    text.append("\n\n");
    return std::make_shared<const event>(event{number, std::move(text)});
}

}  // namespace

shared_event state_event(std::string_view run, std::uint64_t number, const tables_state& state) {
    std::string out = event_head(run, number, "state");
    std::vector<const match_table*> tables;
    for (const match_table& table : state.tables) {
        tables.push_back(&table);
    }
    out.push_back('{');
    append_tables(out, tables);
    out.push_back('}');
    return finished(number, std::move(out));
}

shared_event change_event(std::string_view run, std::uint64_t number, const tables_change& change) {
    std::string out = event_head(run, number, "change");
    out.append("{\"cells\":{");
    for (std::size_t i = 0; i < change.cells.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_json_string(out, change.cells[i]->id);
        out.push_back(':');
        append_json_string(out, change.cells[i]->content);
    }
    out.append("},");
    append_tables(out, change.tables);
    out.append(",\"goals\":[");
    for (std::size_t i = 0; i < change.goals.size(); ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        append_json_string(out, change.goals[i]);
    }
    out.append("]}");
    return finished(number, std::move(out));
}

std::optional<std::uint64_t> number_of_event_id(std::string_view run, std::string_view id) {
    if (!id.starts_with(run) || id.size() <= run.size() + 1 || id[run.size()] != '-') {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(run.size() + 1);
    std::uint64_t number = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return number;
}

}  // namespace server::live
