#include "server/live/event_text.hpp"

#include <openssl/evp.h>

#include "platform/codec/codec.hpp"
#include "server/live/editions.hpp"

namespace server::live {

namespace {

// A JSON string of a text, in UTF-8; no line ends stay raw, as an event's
// data line must hold none.
void append_json_string(std::string& out, std::u16string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : platform::to_utf8(text)) {
        // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative
        // and fall into the control character branch.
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

std::string event_head(std::string_view id, std::string_view type) {
    std::string out = "id: ";
    out.append(id).append("\nevent: ").append(type).append("\ndata: ");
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

shared_event finished(std::string id, std::uint64_t number, std::string text) {
    text.append("\n\n");
    return std::make_shared<const event>(event{number, std::move(id), std::move(text)});
}

}  // namespace

std::string state_data(const tables_state& state) {
    std::vector<const match_table*> tables;
    for (const match_table& table : state.tables) {
        tables.push_back(&table);
    }
    std::string out = "{";
    append_tables(out, tables);
    out.push_back('}');
    return out;
}

// The first 128 bits of SHA-256: the same on every instance and build, and
// two states of an edition never share one but by a chance too small to
// count.
std::string state_id(std::size_t edition, std::string_view data) {
    constexpr char hex[] = "0123456789abcdef";
    constexpr std::size_t hashed_bytes = 16;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
    std::string id(editions[edition].query_value);
    id.push_back('-');
    for (std::size_t i = 0; i < hashed_bytes; ++i) {
        id.push_back(hex[digest[i] >> 4]);
        id.push_back(hex[digest[i] & 0xf]);
    }
    return id;
}

shared_event state_event(std::string id, std::uint64_t number, std::string_view data) {
    std::string out = event_head(id, "state");
    out.append(data);
    return finished(std::move(id), number, std::move(out));
}

shared_event change_event(std::string id, std::uint64_t number, const tables_change& change) {
    std::string out = event_head(id, "change");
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
    return finished(std::move(id), number, std::move(out));
}

// A browser passes over an event without data: it carries an empty object.
// Its id names no state (it is no hash), so a stream that comes back with it
// gets the whole state, or nothing while the tables are still unreadable.
shared_event stale_event(std::size_t edition, std::uint64_t number) {
    std::string id(editions[edition].query_value);
    id.append("-stale");
    std::string out = event_head(id, "stale");
    out.append("{}");
    return finished(std::move(id), number, std::move(out));
}

}  // namespace server::live
