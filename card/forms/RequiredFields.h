#pragma once

class QWidget;

// The card's required-field checks on its edits edFond, edOpis, edUnit and edTitle (found by
// objectName among the card's children). The rules and texts are records::OkCheck and
// records::MissingRequiredFields; these show them through Dialogs.

// The OK check: the first empty field gets a plain message box (the program's title as caption)
// and the focus. True when all four are filled.
bool CardOkCheck(QWidget *card);

// The combined check: false when fields are missing, after a warning that lists them unless
// Silent.
bool CheckRequiredFields(QWidget *card, bool Silent);
