/*
 * Compares two member names through ascii_iequals, ignoring ASCII letter case.
 */
#include "platform/object.hpp"

#include "platform/ascii_case.hpp"

namespace platform {

bool same_member_name(std::string_view a, std::string_view b) { return ascii_iequals(a, b); }

}  // namespace platform
