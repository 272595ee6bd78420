#pragma once

#include <cstddef>
#include <functional>

namespace store {

// Runs `body` on a thread of its own and ends the process with what it returns, the process's
// first thread waiting meanwhile. The embedded server asks for the calling thread's stack
// bounds at every statement; for the process's first thread the C library can only find them by
// reading the whole of /proc/self/maps, a third of a millisecond a statement in a program with
// Qt loaded, while for a thread it started it knows them. So the windows and the catalogue live
// on such a thread (Qt takes the first thread that uses it as its main thread), and the process
// ends from it too: the objects Qt's plugins leave to the end of the process belong to that
// thread. The thread's stack is as large as the first thread's would be, at least 8 MB.
[[noreturn]] void runOnProgramThread(const std::function<int()> &body);

// The program thread's stack size; a worker thread that runs statements gets as much.
size_t programStackSize();

// Frees what the embedded server keeps for the calling thread. A worker thread that ran
// statements calls it before it ends: the server waits at its shutdown for the threads that did not.
void endThreadUse();

} // namespace store
