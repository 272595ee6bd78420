#pragma once

#include "ui/Dialogs.h"

#include <QList>
#include <QVariant>

#include <functional>
#include <optional>

// Answers the program's questions from a script and records every one of them. Message boxes
// are answered with their default button unless an answer is queued; a question that finds
// no queued answer of its kind fails the test.
class ScriptedDialogs final : public Dialogs
{
public:
    struct Call
    {
        QString kind; // "message", "openFile", "openFiles", "saveFile", "folder", "inputBox", "printer"
        QString text;
        QString caption;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons;
        QString filter;
        QString preset;
        // The button Enter would press in the real box (message boxes only).
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };

    ScriptedDialogs() { Dialogs::install(this); }
    ~ScriptedDialogs() override { Dialogs::install(nullptr); }

    // Queued answers, taken in order by calls of the matching kind.
    void answerButton(QMessageBox::StandardButton button) { m_buttons << button; }
    void answerFile(const QString &path) { m_files << path; }
    void answerFiles(const QStringList &paths) { m_fileLists << paths; }
    void answerFolder(const QString &path) { m_folders << path; }
    // std::nullopt: the input box is cancelled.
    void answerInput(std::optional<QString> text) { m_inputs << text; }
    void answerPrinter(bool accept) { m_printers << accept; }

    const QList<Call> &calls() const { return m_calls; }
    QList<Call> messages() const;
    void clear() { m_calls.clear(); }

    QMessageBox::StandardButton messageBox(const QString &text, const QString &caption, Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                     QString *selectedFilter) override;
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter) override;
    // Recorded as "openFile" and answered from the same queue: to the person it is the open dialog.
    QString openImageFile(QWidget *parent, const QString &caption, const QString &filter, int helpTopic,
                          const QString &programDir) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &fileName, const QString &filter,
                     QString *selectedFilter) override;
    QString folder(QWidget *parent, const QString &caption, const QString &dir) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &preset) override;
    bool printerSetup(QWidget *parent, QPrinter &printer) override;

    // The filter chosen in the next save or open dialog (empty: the first of the list).
    QString nextSelectedFilter;
    // Sets up the printer of an accepted printer dialog (a PDF file, say), as the user would.
    std::function<void(QPrinter &)> preparePrinter;

private:
    QList<Call> m_calls;
    QList<QMessageBox::StandardButton> m_buttons;
    QStringList m_files;
    QList<QStringList> m_fileLists;
    QStringList m_folders;
    QList<std::optional<QString>> m_inputs;
    QList<bool> m_printers;
};
