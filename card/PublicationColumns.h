#pragma once

#include <array>

namespace card {

// The widths of the publications grid's columns (date, place, note) for the grid's inner width:
// designed 90, 120 and 188; the date stays within 85..90, the place at least 120, and the
// place and the note share what the width leaves in the proportion of their designed widths.
// leastDate, when larger, is the date's least width (a date in a large font is never cut).
std::array<int, 3> publicationColumnWidths(int total, int leastDate = 0);

} // namespace card
