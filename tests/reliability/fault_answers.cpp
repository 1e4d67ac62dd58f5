/*
 * Builds the answers that a fake upstream gives in the tests. They rest on each other: misbehaving
 * fills a plain answer with a long page, and trickling slows that page down.
 */
#include "tests/reliability/fault_answers.hpp"

namespace reliability {

test_support::upstream_answer plain(std::string body, int status) {
    test_support::upstream_answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

test_support::upstream_answer misbehaving(test_support::misbehaviour how, std::chrono::milliseconds delay) {
    test_support::upstream_answer answer = plain("<p>" + std::string(8000, 'x') + "</p>");
    answer.how = how;
    answer.delay = delay;
    return answer;
}

test_support::upstream_answer trickling() {
    test_support::upstream_answer answer = misbehaving(test_support::misbehaviour::none);
    answer.trickle = std::chrono::milliseconds(10);
    return answer;
}

test_support::upstream_answer inflating_gzip() {
    // Compressed on the first call and kept, since packing 64 MiB again for each answer would slow
    // the tests.
    static const std::string compressed = test_support::gzip(std::string(64 * 1024 * 1024, ' '));
    test_support::upstream_answer answer;
    answer.headers = {{"Content-Encoding", "gzip"}};
    answer.body = compressed;
    return answer;
}

}  // namespace reliability
