#include "tests/reliability/numbered_matches.hpp"

#include "platform/codec/codec.hpp"

namespace reliability {

namespace {

constexpr std::string_view goal_scorers_path = "/score/goalplayer/mivo_";
constexpr std::string_view match_information_path = "/score/match_info/";
// Where the match information page's region ends.
constexpr std::u16string_view related_links = u":::相关连接:::";
constexpr std::string_view match_token = "match=";

// The closing semicolon keeps one number from passing for the start of another: "match=10;" is not
// found in "match=100;".
std::string token(std::size_t id) { return std::string(match_token) + std::to_string(id) + ";"; }

// The goal scorers page keeps "<style>" through "</html>".
std::string goal_scorers_page(std::size_t id) {
    return "<html><head><style>td{}</style></head><body><p>" + token(id) + "</p></body></html>";
}

// The match information page keeps the tables from the one holding
// width='668' to the last one before the related links.
std::string match_information_page(std::size_t id) {
    return "<html><body><table width='668'><tr><td>" + token(id) + "</td></tr></table><p>" +
           platform::encode_gbk(related_links) + "</p></body></html>";
}

}  // namespace

numbered_matches::numbered_matches(test_support::fake_upstream& upstream, std::size_t first_id, std::size_t count,
                                   std::chrono::milliseconds delay)
    : first_id_(first_id), count_(count) {
    // The pages for the whole range are routed here, so the object must be built before a server
    // under load asks for them.
    for (std::size_t id = first_id; id < first_id + count; ++id) {
        test_support::upstream_answer goal_scorers;
        goal_scorers.body = goal_scorers_page(id);
        goal_scorers.delay = delay;
        upstream.route(std::string(goal_scorers_path) + std::to_string(id) + ".htm", goal_scorers);
        test_support::upstream_answer match_information;
        match_information.body = match_information_page(id);
        match_information.delay = delay;
        upstream.route(std::string(match_information_path) + std::to_string(id) + ".htm", match_information);
    }
}

// With first_id 100000 and count 20000, request 0 gives "/read.asp?id=100000", request 1 gives
// "/data.asp?id=100001", and request 20000 comes round to the first target again. With an even
// count, a match is thus asked for on the same page each time.
std::string numbered_matches::target(std::size_t request) const {
    const std::string page = request % 2 == 0 ? "/read.asp" : "/data.asp";
    return page + "?id=" + std::to_string(match(request));
}

std::string numbered_matches::check(std::size_t request, const response_read& read) const {
    if (read.status != 200) {
        return "status " + std::to_string(read.status);
    }
    const std::size_t first = read.body.find(match_token);
    if (first == std::string::npos) {
        return "names no match";
    }
    // Starting one character further on finds a second token even if it names the same match, so a
    // page that holds its region twice is reported too.
    if (read.body.find(match_token, first + 1) != std::string::npos) {
        return "names more than one match";
    }
    const std::string expected = token(match(request));
    if (read.body.compare(first, expected.size(), expected) != 0) {
        // Two characters more than expected are shown, so that a longer number can be told from
        // the right one in the message.
        return "names " + read.body.substr(first, expected.size() + 2);
    }
    return {};
}

load_plan numbered_matches::plan(unsigned short port, std::size_t connections, std::size_t requests) const {
    load_plan made;
    made.port = port;
    made.connections = connections;
    made.requests = requests;
    // The lambdas hold a plain pointer to this object, not a copy of it.
    made.target = [this](std::size_t i) { return target(i); };
    made.check = [this](std::size_t i, const response_read& read) { return check(i, read); };
    return made;
}

std::size_t numbered_matches::match_of(const test_support::upstream_request& seen) const {
    for (std::string_view path : {goal_scorers_path, match_information_path}) {
        if (seen.target.starts_with(path)) {
            // The conversion stops at the first character that is not a digit, so "100000.htm"
            // gives 100000. It throws when no digit follows the prefix.
            return std::stoul(seen.target.substr(path.size()));
        }
    }
    return 0;
}

}  // namespace reliability
