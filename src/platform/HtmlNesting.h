#pragma once
// A cheap look at a page's bytes, before the real parser sees them: how deep
// can the tree of open elements get? The HTML parser slows down sharply (and
// in places recurses) on very deep trees, so pages past a safe depth are
// refused instead of parsed.
//
// The estimate follows the tag soup the way the parser does in the common
// cases (void elements, implied ends of p, li, dd/dt, option, table cells and
// rows, raw text of script and style, foreign content, misnested formatting
// elements that the parser may rebuild later) and errs on the high side where
// it cannot tell.
#include <cstddef>

namespace md::html {

// The estimated greatest depth of the page's element tree. The scan stops as
// soon as the estimate passes `limit` and then returns a value above it.
int nestingEstimate(const char *data, std::size_t size, int limit);

} // namespace md::html
