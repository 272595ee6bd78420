#pragma once

#include "images/SourceFile.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ui {

// The patterns of one filter of a Qt filter list: "JPEG (*.jpg *.jpeg)" gives *.jpg and *.jpeg.
QStringList filterPatterns(const QString &filter);

// An entry of a folder as the file chooser shows it.
struct ChooserEntry
{
    images::SourceFile file;
    bool folder = false;
};

// What the file chooser shows of a folder: its folders, then its regular files whose names match
// one of the patterns in any letter case, each group in name order without regard to case.
// Hidden entries (a name beginning with a dot) are left out. Names are read as the import reads
// them, so a name written on Windows is shown as it reads, with its bytes on disk kept.
QList<ChooserEntry> chooserEntries(const images::SourceFile &folder, const QStringList &patterns);

} // namespace ui

// The open dialog of a file to make a document from. Qt's own dialog lists folders through
// QDirIterator, which drops names that are not UTF-8, so a file named on Windows could never be
// chosen there; this one lists them as the import does. Enter on a folder goes into it and on a
// file chooses it; Backspace in the list and Alt+Up go up; the path box takes a folder to go to
// or a file to choose; F1 shows the help page.
class TFileChooser final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TFileChooser)
public:
    // filter: a Qt filter list (";;"); dir empty: the folder last chosen from, else home.
    TFileChooser(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                 int helpTopic, std::function<QString()> programDir);

    // The file chosen, under the name it reads as and with its bytes on disk.
    const images::SourceFile &chosenFile() const { return m_chosen; }
    // The folder whose entries the list shows.
    const images::SourceFile &folder() const { return m_folder; }

    QLabel *lblPath;
    QLineEdit *edPath;
    QPushButton *btnUp;
    QLabel *lblFiles;
    QListWidget *lvFiles;
    QLabel *lblType;
    QComboBox *cbType;
    QPushButton *btnOk;
    QPushButton *btnCancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void btnOkClick();
    void btnUpClick();
    void lvFilesCurrentRowChanged(int row);
    void lvFilesActivate(int row);
    void cbTypeChange();
    // Shows the folder's entries, the current row on `current` (a path) when it is among them.
    void showFolder(const images::SourceFile &folder, const QString &current = {});
    void choose(const images::SourceFile &file);

    images::SourceFile m_folder;
    images::SourceFile m_chosen;
    QList<ui::ChooserEntry> m_entries;
};
