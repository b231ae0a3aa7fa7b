// The rows of the reader's text window, composed from the article's text: its characters in the
// text attribute, tabs to the next stop of eight, a line cut off at the window's right edge,
// blanks after a line's end and below the text's. Scrolling by a line shows again every row of
// the page but one, so the rows of the page last drawn are kept and taken again wherever the
// text they show is still the same.
#pragma once

#include <cstdint>

namespace qx2 {

struct ArticleRecord;

// Composes the rows of `article`'s window from its top offset: rows[i] (0 <= i < windowRows)
// are the windowColumns cells of row i, valid until the next page is composed.
void composePage(const ArticleRecord& article, const std::uint16_t** rows);
// Nothing kept is taken again.
void forgetComposedRows();

}  // namespace qx2
