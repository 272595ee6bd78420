#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace {

Dialogs *g_installed = nullptr;

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information: return QMessageBox::Information;
    case Dialogs::Icon::Warning: return QMessageBox::Warning;
    case Dialogs::Icon::Error: return QMessageBox::Critical;
    case Dialogs::Icon::Question: return QMessageBox::Question;
    case Dialogs::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Dialogs &Dialogs::instance()
{
    static QtDialogs qtDialogs;
    return g_installed ? *g_installed : qtDialogs;
}

void Dialogs::install(Dialogs *dialogs) { g_installed = dialogs; }

QMessageBox::StandardButton QtDialogs::messageBox(const QString &text, const QString &caption, Icon icon,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(toQt(icon), caption, text, buttons, QApplication::activeWindow());
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

// Image file patterns match whatever the case of the extension.
static QFileDialog::Options fileOptions() { return QFileDialog::Options(); }

QString QtDialogs::openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                            QString *selectedFilter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, selectedFilter, fileOptions());
}

QStringList QtDialogs::openFiles(QWidget *parent, const QString &caption, const QString &dir,
                                 const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, fileOptions());
}

QString QtDialogs::saveFile(QWidget *parent, const QString &caption, const QString &fileName,
                            const QString &filter, QString *selectedFilter)
{
    // The chosen filter's extension is added after the dialog, so the dialog would ask about
    // another name than the one written: it does not ask at all.
    return QFileDialog::getSaveFileName(parent, caption, fileName, filter, selectedFilter,
                                        fileOptions() | QFileDialog::DontConfirmOverwrite);
}

QString QtDialogs::folder(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString QtDialogs::inputBox(const QString &caption, const QString &prompt, const QString &preset)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal,
                                               preset, &ok);
    return ok ? text : preset;
}

bool QtDialogs::printerSetup(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
