#pragma once

class QPlainTextEdit;

// Keeps a multi-line edit within a column's length, however the text gets there (typing,
// pasting, the accessibility interface): the characters past the limit that were just put in
// are taken out again, so the database never refuses the text as too long.
void limitTextLength(QPlainTextEdit *edit, int maxLength);
