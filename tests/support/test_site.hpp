#pragma once
// The site settings that the page tests run with. Every upstream lies on
// port 9 of loopback, where nothing listens: a test serves what it needs
// through its fake HTTP client. Each setting that a page writes has a value
// of its own, so that an expected page shows where it went.

#include "platform/host/page_settings.hpp"

namespace test_support {

platform::site_settings test_site();

// The settings that the expected pages in live_golden/ and results_golden/
// were written for: the upstream host as their fixtures spell it, and a
// site host of their own.
platform::site_settings live_test_site();
platform::site_settings results_test_site();

}  // namespace test_support
