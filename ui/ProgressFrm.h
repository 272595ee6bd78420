#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace store {
class JobControl;
}

// The window of a long job: what runs, how far it is, and «Стоп». It stays modal while the job
// runs, so the other windows take no input, but everything repaints. Esc and the close box ask
// the job to stop, as the button does; F1 shows the page on long jobs and their stop.
class TProgressFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TProgressFrm)
public:
    using Work = std::function<void(store::JobControl &)>;

    // programDir: the program folder, whose help/ F1 reads.
    explicit TProgressFrm(const QString &programDir, QWidget *parent = nullptr);

    // Runs work on a thread of its own while this window shows its progress. True when it ran
    // to its end, false when it was stopped; an error of the work is thrown here. The work must
    // not touch the windows nor any connection of this thread: it opens its own.
    bool runOffThread(const QString &caption, const QString &message, const Work &work);
    // Runs work on this thread; at each of its advances the windows repaint and take the stop.
    // For work that needs the data module's connection, which belongs to this thread.
    bool runInSlices(const QString &caption, const QString &message, const Work &work);

    QLabel *lblMessage;
    QProgressBar *pbProgress;
    QPushButton *btnStop;

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void btnStopClick();
    void begin(const QString &caption, const QString &message, store::JobControl &job);
    void showProgress();

    store::JobControl *m_job = nullptr;
};
