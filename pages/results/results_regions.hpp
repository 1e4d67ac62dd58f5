#pragma once
// The region that the results and fixtures pages cut out of their upstream
// page: the tables after the one holding width='768', up to the second
// </table> back from </body>, with the upstream heading colour replaced by
// the site's own.

#include "runtime/extraction_rule.hpp"

namespace golvia::results {

inline constexpr runtime::rewrite site_colour[] = {{u"#8F1836", u"#3366CC"}};

inline constexpr runtime::extraction_rule results_tables{
    {u"width='768'", 1, u"+", u"<table"}, {u"</body>", 2, u"-", u"</table>"}, 2, site_colour};

}  // namespace golvia::results
