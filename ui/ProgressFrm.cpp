/*
 * Runs a long job on a worker thread or on the GUI thread. In both cases begin() binds m_job to a
 * JobControl on the caller's stack, and a scope guard clears it and hides the window.
 * showProgress() reads the job's total and done counters, driven by a timer off-thread or by the
 * job's onAdvance callback in slices. The Stop button, Esc and the close box all reach
 * btnStopClick(), which only raises the job's stop request. A run reports a stop when the work
 * throws store::JobStopped.
 */
#include "ui/ProgressFrm.h"

#include "store/Connection.h"
#include "store/JobControl.h"
#include "store/ProgramThread.h"
#include "ui/Help.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

// How often the window shows the job's counter.
constexpr int kRefreshMs = 100;
constexpr int kHelpTopic = 1220;

} // namespace

TProgressFrm::TProgressFrm(const QString &programDir, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      lblMessage(new QLabel(this)), pbProgress(new QProgressBar(this)), btnStop(new QPushButton(this))
{
    setObjectName(QStringLiteral("ProgressFrm"));
    setModal(true);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setText(QStringLiteral("&Стоп"));
    // Keeps Enter from pressing Stop even though begin() gives the button focus.
    btnStop->setAutoDefault(false);
    connect(btnStop, &QPushButton::clicked, this, &TProgressFrm::btnStopClick);
    addHelpKey(this, kHelpTopic, [programDir] { return programDir; });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnStop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblMessage);
    layout->addWidget(pbProgress);
    layout->addLayout(buttons);
    // As wide as some forty characters of the window's font, whatever the screen's resolution.
    setMinimumWidth(fontMetrics().averageCharWidth() * 45);
}

void TProgressFrm::begin(const QString &caption, const QString &message, store::JobControl &job)
{
    m_job = &job;
    setWindowTitle(caption);
    lblMessage->setText(message);
    // Equal bounds show a busy bar until a known total arrives.
    pbProgress->setRange(0, 0);
    btnStop->setEnabled(true);
    adjustSize();
    if (QWidget *over = parentWidget() ? parentWidget()->window() : nullptr)
        move(over->geometry().center() - rect().center());
    show();
    btnStop->setFocus();
    repaint();
    // Without this the window would not appear before runInSlices' work takes over this thread.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TProgressFrm::showProgress()
{
    if (!m_job)
        return;
    const qint64 total = m_job->total(), done = m_job->done();
    if (total <= 0) {
        pbProgress->setRange(0, 0); // a busy bar while the amount is not known
        return;
    }
    // The bar counts in thousandths: byte counts pass the range of an int.
    pbProgress->setRange(0, 1000);
    // Example: done 3,000,000,000 of total 6,000,000,000 gives 500. The clamp guards against done
    // running past total.
    pbProgress->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
}

void TProgressFrm::btnStopClick()
{
    // A repeated click or Esc after a stop was requested does nothing.
    if (!m_job || m_job->stopRequested())
        return;
    m_job->requestStop();
    btnStop->setEnabled(false);
    lblMessage->setText(QStringLiteral("Остановка…"));
}

void TProgressFrm::reject() { btnStopClick(); }

void TProgressFrm::closeEvent(QCloseEvent *event)
{
    // The window stays open until the job ends; the run's scope guard hides it.
    event->ignore();
    btnStopClick();
}

bool TProgressFrm::runOffThread(const QString &caption, const QString &message, const Work &work)
{
    store::JobControl job;
    begin(caption, message, job);
    // The guard runs before the JobControl above is destroyed, on a normal return or a rethrow, so
    // a late tick or click finds m_job null.
    const auto end = qScopeGuard([this] {
        m_job = nullptr;
        hide();
    });

    bool stopped = false;
    std::exception_ptr failure;
    // The lambda writes stopped, failure and job by reference; they are read only after wait()
    // below.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work(job);
        } catch (const store::JobStopped &) {
            stopped = true;
        } catch (...) {
            failure = std::current_exception();
        }
        store::endThreadUse();
    }));
    // The program's stack size, capped at 1 GiB so it fits the uint parameter.
    thread->setStackSize(uint(std::min<size_t>(store::programStackSize(), size_t(1) << 30)));
    QEventLoop loop;
    // Connected before start, so even a job that ends at once still ends the loop.
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer refresh;
    connect(&refresh, &QTimer::timeout, this, &TProgressFrm::showProgress);
    refresh.start(kRefreshMs);
    thread->start();
    loop.exec();
    // finished may be emitted before the thread has fully returned; waiting makes it safe to
    // destroy the thread and read its results.
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return !stopped;
}

bool TProgressFrm::runInSlices(const QString &caption, const QString &message, const Work &work)
{
    store::JobControl job;
    begin(caption, message, job);
    const auto end = qScopeGuard([this] {
        m_job = nullptr;
        hide();
    });
    QElapsedTimer sinceRefresh;
    sinceRefresh.start();
    job.onAdvance = [&] {
        // Refreshes at most once per 50 ms however often the work advances.
        if (sinceRefresh.elapsed() < kRefreshMs / 2)
            return;
        showProgress();
        // Takes user input too, so a Stop click reaches btnStopClick() during the work; the modal
        // window keeps the other windows from taking input.
        QApplication::processEvents();
        sinceRefresh.restart();
    };
    try {
        work(job);
    } catch (const store::JobStopped &) {
        // Other exceptions pass to the caller, and the guard still hides the window.
        return false;
    }
    return true;
}
