#pragma once

#include <optional>

// Answers --help and --version on the terminal, before any window or the catalogue's server
// exists, so both work without a display. The exit code when it answered; nothing when the
// program is to start.
std::optional<int> answerOnTerminal(int &argc, char **argv);
