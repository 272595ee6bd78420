/*
 * Splits a width into date, place and note columns. Spare width goes to place and note in the
 * ratio 120:188, and a shortfall shrinks the date and then the note.
 */
#include "card/PublicationColumns.h"

#include <algorithm>

namespace card {

std::array<int, 3> publicationColumnWidths(int total, int leastDate)
{
    int date = std::max(90, leastDate), place = 120, notes = 188;
    const int extra = total - (date + place + notes);
    if (extra >= 0) {
        // For a total of 500: extra is 102, place becomes 159 and the note 251.
        place += extra * 120 / (120 + 188);
        notes = total - date - place;
    } else {
        date = std::max({85, leastDate, total - place - notes});
        notes = std::max(20, total - date - place);
    }
    return {date, place, notes};
}

} // namespace card
