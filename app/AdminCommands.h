#pragma once

#include <QString>

class TMainFrm;

// The main window's administration: the access mode asked at the first showing, view-only mode,
// the settings dialog, backup and restore.

// Shows the login dialog when a password is set and acts on the answer. False when the user
// closed the dialog: the program ends.
bool askAccessMode(TMainFrm &main);
// Switches off every command that writes: in the main window, the card and the data module.
// The main window's caption and status bar say so.
void applyViewOnly(TMainFrm &main);
// Switches every command that writes on again.
void leaveViewOnly(TMainFrm &main);
// «Редактирование ...»: asks for the password and, given it, leaves view-only mode.
void actEditModeExecute(TMainFrm &main);

// What the main window shows of view-only mode.
inline const QString kViewOnlyMark = QStringLiteral("Только просмотр");
// The caption with " — Только просмотр" at its end, or without it.
QString withViewOnlyMark(const QString &caption, bool viewOnly);

void actSetupExecute(TMainFrm &main);
// Writes the whole catalogue to a backup file the user names.
void actBackupExecute(TMainFrm &main);
// Restores a backup file into a new database and moves the program to it, after a question that
// says so; the catalogue left stays, and actPreviousCatalogue returns to it.
void actRestoreExecute(TMainFrm &main);
// Moves the program back to the catalogue it used before the last restore or return.
void actPreviousCatalogueExecute(TMainFrm &main);
// The catalogues of the server with their size and date, to delete those no longer needed.
void actCataloguesExecute(TMainFrm &main);
// actPreviousCatalogue names the catalogue it returns to, and is on only when that catalogue is there.
void updatePreviousCatalogue(TMainFrm &main);

inline const QString kPreviousCatalogueText = QStringLiteral("Верну&ться к прежнему каталогу");
