#pragma once
// The odds ticker, the client script that the odds page writes after the
// ticker's fields and feed frame. Every pass reads the odds update string
// that the feed frame left in newzt: records ended by "_A_", fields
// separated by single blanks. A record of three or more fields updates the
// odds cell "td_" + field 3 + field 0 (handicap label of field 5, odds of
// fields 6 and 7, red when field 10 is numerically 1, green otherwise) and
// adds a tips entry; a shorter record hides the row "tr_" + field 0.

#include "runtime/frame.hpp"

namespace golvia {

// Source lines 1406-1498 of the odds page.
void write_odds_ticker(runtime::frame& page);

}  // namespace golvia
