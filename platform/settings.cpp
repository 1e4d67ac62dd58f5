#include "platform/settings.hpp"

namespace platform {

namespace {
site_settings site_values;
fetch_settings fetch_values;
}  // namespace

const site_settings& site() { return site_values; }
const fetch_settings& fetch() { return fetch_values; }
void set_site(site_settings settings) { site_values = std::move(settings); }
void set_fetch(fetch_settings settings) { fetch_values = settings; }

}  // namespace platform
