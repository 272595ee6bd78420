#pragma once

namespace store {

// True once this process has found its data folder held by another running copy of the program
// (lockDataFolder refused it): start-up has told the person, and the run ends without more.
bool dataFolderHeldByAnotherCopy();

} // namespace store
