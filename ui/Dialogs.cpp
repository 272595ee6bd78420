/*
 * Routes every question to the user through a replaceable Dialogs object: instance() returns the
 * installed answerer or else a function-static QtDialogs, which wraps the Qt message, file, input
 * and print dialogs and the program's file chooser. Most of the logic concerns save names. Helpers
 * pull the extensions out of a ";;" filter list, and withFilterExtension appends the chosen
 * filter's first extension unless the name already ends with one the list offers. saveFile keeps
 * the name shown in the dialog in step with the type the user picks and applies the same rule to
 * the name it returns.
 */
#include "ui/Dialogs.h"

#include "ui/FileChooser.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// Not owned here; install(nullptr) clears it and restores the Qt dialogs.
Dialogs *g_installed = nullptr;

// Icon::None, and any value outside the switch, maps to no icon.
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

// The extensions a filter list offers ("JPEG (*.jpg);;PNG (*.png)" gives jpg and png), in order.
QStringList offeredExtensions(const QString &filter)
{
    // Only letters and digits after "*." count: "All (*)" offers nothing, and "*.tar.gz" offers
    // "tar" alone.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList out;
    for (auto it = pattern.globalMatch(filter); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

QString nameSuffix(const QString &fileName)
{
    // Only the last path part is searched, so a dot in a folder name is never taken for a suffix.
    const QString name = fileName.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The name without an offered extension at its end (the one the dialog showed for a type).
QString withoutOfferedExtension(const QString &fileName, const QString &filter)
{
    const QString suffix = nameSuffix(fileName);
    if (suffix.isEmpty() || !offeredExtensions(filter).contains(suffix, Qt::CaseInsensitive))
        return fileName;
    // The suffix and its dot are cut: "Л.2.jpg" with jpg offered gives "Л.2".
    return fileName.left(fileName.size() - suffix.size() - 1);
}

} // namespace

QString Dialogs::withFilterExtension(const QString &fileName, const QString &filter, const QString &selectedFilter)
{
    // An empty name or a folder path gets no extension.
    if (fileName.isEmpty() || fileName.endsWith(QLatin1Char('/')))
        return fileName;
    const QString suffix = nameSuffix(fileName);
    if (!suffix.isEmpty() && offeredExtensions(filter).contains(suffix, Qt::CaseInsensitive))
        return fileName;
    const QStringList chosen = offeredExtensions(selectedFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0)
                                                                           : selectedFilter);
    // For example, "Ф.12.Оп.3" with PNG chosen has suffix "3", which is not offered, so the result
    // is "Ф.12.Оп.3.png". A chosen filter without extensions leaves the name unchanged.
    return chosen.isEmpty() ? fileName : fileName + QLatin1Char('.') + chosen.constFirst();
}

// The Qt answerer is built on the first call and serves whenever none is installed.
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
    // The box is parented to the active window; with none it opens as a top-level box.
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

QString QtDialogs::openImageFile(QWidget *parent, const QString &caption, const QString &filter, int helpTopic,
                                 const QString &programDir)
{
    TFileChooser chooser(parent, caption, QString(), filter, helpTopic, [programDir] { return programDir; });
    return chooser.exec() == QDialog::Accepted ? chooser.chosenFile().name : QString();
}

QString QtDialogs::saveFile(QWidget *parent, const QString &caption, const QString &fileName,
                            const QString &filter, QString *selectedFilter)
{
    QFileDialog dialog(parent, caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The chosen filter's extension may be added after the dialog, so the dialog would ask
    // about another name than the one written: it does not ask at all.
    dialog.setOptions(fileOptions() | QFileDialog::DontConfirmOverwrite);
    // The caller's last filter is preselected, or the list's first when there is none.
    QString chosen = selectedFilter && !selectedFilter->isEmpty() ? *selectedFilter
                                                                   : filter.section(QStringLiteral(";;"), 0, 0);
    if (!chosen.isEmpty())
        dialog.selectNameFilter(chosen);
    // The name is shown with the type's extension, so that Qt's dialog, which replaces whatever
    // follows the name's last dot when another type is picked, replaces only that extension.
    QString typed = withFilterExtension(fileName, filter, chosen);
    dialog.selectFile(typed);
    // The name field is found by Qt's object name. When it is absent, the name is not renamed
    // while the dialog is open; only the final extension rule below applies.
    if (auto *nameEdit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        // Only the user's edits update typed, not setText, so after a type change typed still
        // holds the old extension for the handler below to strip.
        QObject::connect(nameEdit, &QLineEdit::textEdited, &dialog, [&typed](const QString &t) { typed = t; });
        QObject::connect(&dialog, &QFileDialog::filterSelected, nameEdit, [&typed, nameEdit, filter](const QString &f) {
            // For example, typed "Мост.jpg" with PNG picked becomes "Мост", then "Мост.png".
            nameEdit->setText(withFilterExtension(withoutOfferedExtension(typed, filter), filter, f));
        });
    }
    // A cancelled dialog, or one with no file, gives an empty name.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    chosen = dialog.selectedNameFilter();
    if (selectedFilter)
        *selectedFilter = chosen;
    // The extension is applied again because the user may have typed a name without one.
    return withFilterExtension(dialog.selectedFiles().constFirst(), filter, chosen);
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
    // Cancelling returns the preset rather than the edited text.
    return ok ? text : preset;
}

bool QtDialogs::printerSetup(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}
