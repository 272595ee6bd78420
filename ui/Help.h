#pragma once

#include <QString>

// Shows the help page of a context number: help/<number>.html in the program folder.
void showHelpTopic(const QString &programDir, int topic);
