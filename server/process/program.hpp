#pragma once
// golvia-server from command line to exit status: 0 after a stop by SIGINT
// or SIGTERM (and after --help, --version), 2 for a bad command line or
// bad settings (named in the message, before anything listens), 1 when the
// server cannot start.

namespace server {

int run_program(int argc, const char* const* argv);

// The text stream, the HTTP client, the extraction component and the page
// classes, under their registered names.
void register_libraries();

}  // namespace server
