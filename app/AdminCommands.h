#pragma once

class TMainFrm;

// The main window's administration: the access mode asked at the first showing, view-only mode,
// the settings dialog, backup and restore.

// Shows the login dialog when a password is set and acts on the answer. False when the user
// closed the dialog: the program ends.
bool askAccessMode(TMainFrm &main);
// Switches off every command that writes: in the main window, the card and the data module.
void applyViewOnly(TMainFrm &main);

void actSetupExecute(TMainFrm &main);
// Writes the whole catalogue to a backup file the user names.
void actBackupExecute(TMainFrm &main);
// Restores a backup file into a new database and moves the program to it.
void actRestoreExecute(TMainFrm &main);
