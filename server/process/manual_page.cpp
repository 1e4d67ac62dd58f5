#include "server/process/manual_page.hpp"

#include <algorithm>
#include <cctype>

#include "server/process/command_line.hpp"
#include "server/settings/settings_file.hpp"

namespace server {

namespace {

// Text as roff prints it: a backslash, a minus and an apostrophe stand for
// themselves, and a line never opens with a control character.
std::string roff(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else if (c == '\'') {
            out += "\\(aq";
        } else {
            out += c;
        }
    }
    return out.starts_with('.') ? "\\&" + out : out;
}

bool is_ascii(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string option_entry(const flag_facts& f) {
    std::string head = "\\fB" + roff(f.name) + "\\fR";
    if (!f.alias.empty()) {
        head = "\\fB" + roff(f.alias) + "\\fR, " + head;
    }
    if (!f.value_name.empty()) {
        head += " \\fI" + roff(f.value_name) + "\\fR";
    }
    return ".TP\n" + head + "\n" + roff(f.meaning) + ".\n";
}

std::string default_text(const key_facts& k, const settings& defaults) {
    if (!k.default_where.empty()) {
        return roff(k.default_where);
    }
    const std::string shown = k.show(defaults);
    if (!is_ascii(shown)) {
        return "a sample text, which \\fBgolvia\\-server \\-\\-example\\-settings\\fR prints";
    }
    return "\\fB" + roff(shown) + "\\fR";
}

std::string key_entry(const key_facts& k, const settings& defaults) {
    std::string entry = ".TP\n\\fB" + roff(k.name) + "\\fR\n" + roff(k.meaning) + ".\n.br\n";
    std::string type = type_text(k);
    type.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(type.front())));
    entry += roff(type) + "; default " + default_text(k, defaults) + ".\n";
    if (k.needs_restart) {
        entry += "A reload keeps the running value: a change takes a restart.\n";
    }
    return entry;
}

constexpr std::string_view synopsis = R"(.SH SYNOPSIS
.SY golvia\-server
.OP \-\-config FILE
.OP \-\-listen HOST:PORT
.OP \-\-admin\-listen HOST:PORT
.OP \-\-docroot DIR
.OP \-\-demo
.YS
.SY golvia\-server
\fB\-\-check\-config\fR \fIFILE\fR
.OP \-\-listen HOST:PORT
.OP \-\-admin\-listen HOST:PORT
.OP \-\-docroot DIR
.YS
.SY golvia\-server
.B \-\-example\-settings
|
.B \-\-man
|
.B \-\-help
|
.B \-\-version
.YS
.SH DESCRIPTION
.B golvia\-server
is the server side of a live football score web site.
Every page fetches the matching page of an upstream score or odds site,
decodes it from GB2312, cuts the useful region out of it and writes it,
with the site's own head, menus, scripts and footers, back to the browser;
every other path is a static file of the document root.
The server keeps no state, so any number of instances can stand behind
a load balancer.
.PP
With
.B \-\-demo
the upstream addresses point at a bundled demo upstream on a loopback port
of its own, whose matches tick on, and live updates are on:
.B golvia\-server \-\-demo
serves every page without any outside site.
)";

constexpr std::string_view settings_intro = R"(.SH SETTINGS
The settings file is TOML, with every key at the top level.
A flag overrides the file.
An unknown key, a wrong type or a bad value stops the start with exit
status 2, and the message names the key.
.B \-\-example\-settings
prints a file that sets every key to its default, with the meanings as
comments.
)";

constexpr std::string_view after_settings = R"(.SH SIGNALS
.TP
.BR SIGINT ", " SIGTERM
Stop: the listener closes, and the requests in flight get 5 seconds to be
answered.
.TP
.B SIGHUP
Read the settings file again, the flags still over it.
Page views that start afterwards use the new settings; views in flight end
with the ones they started with.
A file that cannot be taken changes nothing and is named in the event log
at level warning; so is each changed key that takes a restart.
.TP
.B SIGUSR1
Open the event log and access log files again at their paths, after a
rotation moved them away.
.SH ADMIN ENDPOINTS
With
.B admin_listen
set, a listener and thread of their own, never the public port, answer GET
and HEAD (other methods 405, other paths 404):
.TP
.B /healthz
200 and \(lqok\(rq while the server runs.
.TP
.B /readyz
200 while it accepts requests; 503 from the moment a stop begins.
.TP
.B /metrics
The request, upstream fetch, page, connection, live update and process
figures, in the Prometheus text format 0.0.4.
While
.B admin_listen
is off, nothing is counted.
.SH SYSTEMD
The template unit
.B golvia@.service
runs one instance per port, with the settings of
.IR /etc/golvia/golvia.toml ,
as the system user
.BR golvia :
.B systemctl enable \-\-now golvia@8091
listens on 127.0.0.1:8091, with the admin endpoints on 127.0.0.1:18091
(the port with a 1 before it).
The server tells systemd when it is ready, reloading and stopping, and
beats the watchdog while every I/O loop turns;
.B systemctl reload golvia@8091
sends SIGHUP.
Running instances keep their binary through an upgrade of the package
until they are restarted.
.SH FILES
As the Debian package installs them; \fBmake install\fR puts the binary, the
site assets and an example settings file under its prefix instead.
.TP
.I /etc/golvia/golvia.toml
The settings file of the unit: the example settings, with
.B docroot
naming the installed site assets.
.TP
.I /usr/share/golvia/site/
The static site assets (scripts, styles, images), the default document root.
.TP
.I /var/log/golvia/
Where the unit may write: the event log and access log files, for settings
such as
.BR "event_log = \(dqfile:/var/log/golvia/events.log\(dq" .
.TP
.I /etc/logrotate.d/golvia
Rotates those files daily, then sends SIGUSR1 to every instance.
.TP
.I /usr/share/doc/golvia\-server/examples/
An nginx front for the instances and the other deployment examples.
.SH EXIT STATUS
.TP
.B 0
Stopped by SIGINT or SIGTERM; or the check, help, version, example settings
or manual page printed.
.TP
.B 1
The server cannot start: it cannot listen at its address, or the demo
upstream cannot start.
.TP
.B 2
A bad command line or bad settings, named in the message, before anything
listens.
.SH SEE ALSO
.BR systemctl (1),
.BR journalctl (1),
.BR logrotate (8)
)";

}  // namespace

std::string manual_page(std::string_view version) {
    std::string page = ".\\\" Made by golvia-server --man from its flag and settings tables.\n";
    // Key names and flags are never split at a line's end.
    page += ".nr HY 0\n";
    page += ".TH GOLVIA\\-SERVER 8 \"\" \"" + roff(version) + "\" \"System Manager's Manual\"\n";
    page += ".SH NAME\ngolvia\\-server \\- live football score site server\n";
    page += synopsis;
    page += ".SH OPTIONS\n";
    for (const flag_facts& f : command_line_flags()) {
        page += option_entry(f);
    }
    page += settings_intro;
    const settings defaults;
    for (const key_facts& k : setting_keys()) {
        page += key_entry(k, defaults);
    }
    page += after_settings;
    return page;
}

}  // namespace server
