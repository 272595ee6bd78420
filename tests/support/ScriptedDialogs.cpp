/*
 * Stands in for every dialog of the program: each override first appends a Call describing the
 * question to m_calls, then answers from the queue of its own kind, taking answers front to back.
 * Message boxes fall back to the caller's default button. The other kinds report a non-fatal test
 * failure when their queue is empty and return an empty, preset or false answer so the test runs
 * on. Open, image-open and save dialogs share one queue of paths, so their answers are queued in
 * the order the program asks.
 */
#include "ScriptedDialogs.h"

#include <gtest/gtest.h>

// A filtered copy of the record, in call order; clear() empties what it reads from.
QList<ScriptedDialogs::Call> ScriptedDialogs::messages() const
{
    QList<Call> out;
    for (const Call &c : m_calls)
        if (c.kind == QLatin1String("message"))
            out << c;
    return out;
}

QMessageBox::StandardButton ScriptedDialogs::messageBox(const QString &text, const QString &caption, Icon icon,
                                                        QMessageBox::StandardButtons buttons,
                                                        QMessageBox::StandardButton defaultButton)
{
    m_calls << Call{QStringLiteral("message"), text, caption, icon, buttons, {}, {}, defaultButton};
    if (!m_buttons.isEmpty())
        return m_buttons.takeFirst();
    // With no queued button the box acts as if the default button were pressed.
    return defaultButton;
}

// ADD_FAILURE marks the test failed but lets it continue, so the caller goes on with an empty
// path.
static QString takeOrFail(QStringList &queue, const char *kind)
{
    if (queue.isEmpty()) {
        ADD_FAILURE() << "unexpected " << kind << " dialog";
        return {};
    }
    return queue.takeFirst();
}

QString ScriptedDialogs::openFile(QWidget *, const QString &caption, const QString &, const QString &filter,
                                  QString *selectedFilter)
{
    m_calls << Call{QStringLiteral("openFile"), {}, caption, Icon::None, {}, filter, {}};
    if (selectedFilter)
        *selectedFilter = nextSelectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : nextSelectedFilter;
    return takeOrFail(m_files, "open");
}

QString ScriptedDialogs::openImageFile(QWidget *parent, const QString &caption, const QString &filter, int,
                                       const QString &)
{
    return openFile(parent, caption, QString(), filter, nullptr);
}

QStringList ScriptedDialogs::openFiles(QWidget *, const QString &caption, const QString &, const QString &filter)
{
    m_calls << Call{QStringLiteral("openFiles"), {}, caption, Icon::None, {}, filter, {}};
    if (m_fileLists.isEmpty()) {
        ADD_FAILURE() << "unexpected open-files dialog";
        return {};
    }
    return m_fileLists.takeFirst();
}

QString ScriptedDialogs::saveFile(QWidget *, const QString &caption, const QString &fileName, const QString &filter,
                                  QString *selectedFilter)
{
    m_calls << Call{QStringLiteral("saveFile"), {}, caption, Icon::None, {}, filter, fileName};
    if (selectedFilter)
        *selectedFilter = nextSelectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : nextSelectedFilter;
    return takeOrFail(m_files, "save");
}

QString ScriptedDialogs::folder(QWidget *, const QString &caption, const QString &dir)
{
    m_calls << Call{QStringLiteral("folder"), {}, caption, Icon::None, {}, {}, dir};
    return takeOrFail(m_folders, "folder");
}

QString ScriptedDialogs::inputBox(const QString &caption, const QString &prompt, const QString &preset)
{
    m_calls << Call{QStringLiteral("inputBox"), prompt, caption, Icon::None, {}, {}, preset};
    if (m_inputs.isEmpty()) {
        ADD_FAILURE() << "unexpected input box";
        return preset;
    }
    const std::optional<QString> answer = m_inputs.takeFirst();
    // A cancelled answer (nullopt) and a missing one both give back the preset text.
    return answer ? *answer : preset;
}

bool ScriptedDialogs::printerSetup(QWidget *, QPrinter &printer)
{
    m_calls << Call{QStringLiteral("printer"), {}, {}, Icon::None, {}, {}, {}};
    if (m_printers.isEmpty()) {
        ADD_FAILURE() << "unexpected printer dialog";
        return false;
    }
    const bool accepted = m_printers.takeFirst();
    if (accepted && preparePrinter)
        preparePrinter(printer);
    return accepted;
}
