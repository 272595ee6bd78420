#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace store {

// Thrown out of a long job when the user asked it to stop. The job's own clean-up runs on the
// way out (its destructors and catch blocks remove what it had begun); the window that started
// it takes it as the end of the job, not as an error.
struct JobStopped
{
};

// How a long job tells how far it is and learns that it is to stop. The job may run on a thread
// of its own while a window reads its progress: the counters can be read from any thread.
class JobControl
{
public:
    // How much there is to do, in the job's own unit (rows, bytes, documents); 0: not known.
    void setTotal(qint64 total) { m_total = total; }
    // Where the job stands now. Throws JobStopped when a stop was asked.
    void advance(qint64 done)
    {
        m_done = done;
        checkStop();
        if (onAdvance) {
            onAdvance();
            checkStop();
        }
    }
    void add(qint64 amount) { advance(m_done + amount); }

    void checkStop() const
    {
        if (m_stop)
            throw JobStopped();
    }
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }
    qint64 total() const { return m_total; }
    qint64 done() const { return m_done; }

    // Called on the job's thread at every advance: a job run on the windows' thread lets them
    // repaint and take the stop here.
    std::function<void()> onAdvance;

private:
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_done{0};
    std::atomic<bool> m_stop{false};
};

// The same, for the jobs that run with no one watching (job may be null).
inline void advance(JobControl *job, qint64 done)
{
    if (job)
        job->advance(done);
}

} // namespace store
