#pragma once

#include <QString>

namespace store {
class Connection;
}

namespace synthetic {

// Fills the documents table of the connection's catalogue with count generated documents:
// fonds with letter prefixes, inventories, file units, sheets, Cyrillic titles, dates in the
// three date modes and topic lists; the sort keys are filled as the save rules would.
// The same seed gives the same rows.
void fillDocuments(store::Connection &connection, int count, unsigned seed = 1);

} // namespace synthetic
