#include "store/ProgramThread.h"

#include "store/Connection.h"

#include <algorithm>
#include <cstdlib>

#include <mysql.h>
#include <pthread.h>
#include <sys/resource.h>

namespace store {

namespace {

extern "C" void *runBody(void *body)
{
    std::exit(static_cast<const std::function<int()> *>(body)->operator()());
}

} // namespace

size_t programStackSize()
{
    constexpr size_t kLeast = size_t(8) << 20;
    rlimit limit{};
    if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return size_t(64) << 20;
    return std::max(kLeast, size_t(limit.rlim_cur));
}

void endThreadUse()
{
    if (EmbeddedServer::isStarted())
        mysql_thread_end();
}

void runOnProgramThread(const std::function<int()> &body)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, programStackSize());
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, runBody, const_cast<std::function<int()> *>(&body));
    pthread_attr_destroy(&attributes);
    if (started != 0)
        std::exit(body()); // no thread to be had: the first one does the work, only slower
    pthread_join(thread, nullptr);
    std::abort(); // not reached: the program thread ends the process
}

} // namespace store
