#pragma once

#include "card/TopicChoice.h"
#include "intake/Import.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QToolButton;
class TDBMod;

// The folder import: one new document per image file of a folder, with common topics, progress,
// the time left and a log. While a run goes on the inputs are disabled, and the close box, Esc
// and "Остановить" stop it after the file in hand.
class TImportForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TImportForm)
public:
    explicit TImportForm(QWidget *parent = nullptr, TDBMod *db = nullptr);

    // The help page of the import, which also tells of a new document from one file.
    static constexpr int kHelpTopic = 1130;

    // Asks for the topics every new document gets, linked by the program block to the topic
    // chooser; nothing when the choice was cancelled. Unlinked, the topics button does nothing.
    std::function<std::optional<card::TopicChoice>(TDBMod &db)> chooseTopics;

    // The encoded topic list given to every new document.
    QString ImportTopics;

    // The main window's part: told when a run starts (true) and ends (false), and given the
    // result at the end.
    std::function<void(bool running)> onRunning;
    std::function<void(const images::ImportResult &)> onFinished;

    bool isRunning() const { return m_running; }

    QLabel *lblFolder;
    QLineEdit *edFolder;
    QToolButton *btnFolder; // the ellipsis button of edFolder
    QCheckBox *chbRecursive;
    QLabel *lblTopics;
    QLineEdit *edTopics;
    QToolButton *btnTopics; // the ellipsis button of edTopics
    QPushButton *btnPreview;
    QTableWidget *tblPreview;
    QLabel *lblProgress;
    QProgressBar *pbProgress;
    QLabel *lblTimeLeft;
    QLabel *lblTime;
    QPlainTextEdit *mLog;
    QPushButton *btnRun;
    QPushButton *btnStop;

    void btnRunClick();
    void btnStopClick();
    void btnPreviewClick();
    void edFolderButtonClick();
    void edTopicsButtonClick();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TDBMod &db() const;
    // The folder of edFolder when it can be used; otherwise the user is told why and it is empty.
    QString checkedFolder();
    void setRunning(bool running);

    TDBMod *m_db = nullptr;
    bool m_running = false;
    bool m_stopRequested = false;
};
