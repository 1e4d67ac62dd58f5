// The server time script: a fragment of client script, included by the live
// score pages, that gives the browser the server's local date and time and
// the difference to the browser's clock in whole minutes. The clock is read
// once, so that a request at the turn of a day or a year never writes a
// mixture of two readings.

#include <cstdint>
#include <ctime>
#include <string_view>

#include "pages/common/page.hpp"
#include "platform/host/clock.hpp"

namespace golvia {

namespace {

using namespace std::string_view_literals;

constexpr single_page a2ddifftime{u"a2ddifftime"};

class server_time : public runtime::frame {
public:
    explicit server_time(const single_page& row) : frame(row.class_name) {}

protected:
    void write_page() {
        const std::tm now = platform::local_time();
        write(183, u"serverTime = new Date("sv);
        write(184, number(now.tm_year + 1900));
        write(185, u", "sv);
        // The browser counts months from 0.
        write(186, number(now.tm_mon));
        write(187, u", "sv);
        write(188, number(now.tm_mday));
        write(189, u", "sv);
        write(190, number(now.tm_hour));
        write(191, u", "sv);
        write(192, number(now.tm_min));
        write(193, u", "sv);
        write(194, number(now.tm_sec));
        write_line(195, u");");
        write_line(196, u"clientTime = new Date();");
        write(197, u"diffTime =Math.round((serverTime-clientTime)/1000/60);"sv);
    }

private:
    // Numbers go to the response as numbers: the host writes their digits.
    static platform::variant number(int value) { return platform::variant(std::int32_t{value}); }
};

}  // namespace

GOLVIA_PAGE(server_time, a2ddifftime);

}  // namespace golvia
