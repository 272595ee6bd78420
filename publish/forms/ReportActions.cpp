/*
 * Carries out the document-list and inventory actions. Each one asks for a file name, writes the
 * report through the publish writers, and hands the result to the system's default handler, a word
 * processor, or the printer. openFile and openInWordProcessor reach outside programs only through
 * the hooks of the one static Launcher that launcher() returns. A missing template is shown in an
 * error box and ends the action. Other failures are thrown as Error to the caller.
 */
#include "publish/forms/ReportActions.h"

#include "publish/Reports.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "ui/Dialogs.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocument>

namespace publish {
namespace {

void tell(const QString &text)
{
    Dialogs::instance().message(text, ui::applicationTitle(), Dialogs::Icon::Error);
}

} // namespace

Launcher &launcher()
{
    // One instance per process, built on first use. The reference is not const, so whatever holds
    // it reaches the same three hooks used below.
    static Launcher l{
        [](const QString &program, const QStringList &arguments) { return QProcess::startDetached(program, arguments); },
        [](const QUrl &url) { return QDesktopServices::openUrl(url); },
        [](const QString &name) { return QStandardPaths::findExecutable(name); }};
    return l;
}

void openFile(const QString &path)
{
    // The path is made absolute before it becomes a file URL. The error names the path as it was
    // given.
    if (!launcher().openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())))
        throw Error(QStringLiteral("Не удается открыть файл %1").arg(path));
}

void openInWordProcessor(const QString &path)
{
    // Tries soffice, then libreoffice, each looked up among executables and started with --writer.
    // If neither is found or starts, the file goes to openFile.
    for (const char *name : {"soffice", "libreoffice"}) {
        const QString program = launcher().findProgram(QLatin1String(name));
        if (!program.isEmpty()
            && launcher().startProgram(program, {QStringLiteral("--writer"), QFileInfo(path).absoluteFilePath()}))
            return;
    }
    openFile(path);
}

bool printHtml(QWidget *parent, const QString &html)
{
    QPrinter printer(QPrinter::HighResolution);
    // Cancelling the printer setup prints nothing and returns false.
    if (!Dialogs::instance().printerSetup(parent, printer))
        return false;
    QTextDocument document;
    document.setHtml(html);
    document.print(&printer);
    // An error or aborted printer state after printing is thrown, not reported through the return
    // value.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw Error(QStringLiteral("Не удалось напечатать список документов."));
    return true;
}

void PrintDocumentList(QWidget *parent, TDBMod &db, const store::Dataset &docs, const QString &title)
{
    const std::optional<QString> html = documentListText(db, docs, title);
    // Without the list template, nothing is printed and the user is told which template file is
    // missing.
    if (!html) {
        tell(missingTemplateMessage(listTemplatePath(db)));
        return;
    }
    printHtml(parent, *html);
}

QString withFilterExtension(const QString &fileName, const QString &selectedFilter, const QString &fallback)
{
    if (!QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
    const QRegularExpressionMatch m = pattern.match(selectedFilter);
    // The first "*.ext" in the chosen filter gives the extension. "list" with "Документы HTML
    // (*.html)" becomes "list.html", and a name that already has a suffix is kept.
    return fileName + QLatin1Char('.') + (m.hasMatch() ? m.captured(1) : fallback);
}

QString SaveDocumentList(QWidget *parent, TDBMod &db, const store::Dataset &docs, bool withThumbs,
                         const QString &title, const std::function<void(const QString &)> &status)
{
    const QString filter = QStringLiteral("Документы HTML (*.html)");
    QString chosen = filter;
    QString preset = title;
    // A '/' in the title becomes '_', so the suggested name is not split into folders.
    preset.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString file = Dialogs::instance().saveFile(parent, QStringLiteral("Сохранить как"), preset, filter, &chosen);
    if (file.isEmpty())
        return {};
    file = withFilterExtension(file, chosen, QStringLiteral("html"));
    const QString exporting = QStringLiteral("Идёт выгрузка изображений, пожалуйста подождите");
    // status may be empty, so every call to it is guarded.
    if (withThumbs && status)
        status(exporting);
    bool written = false;
    if (withThumbs) {
        // A picture a document: the list is written under a progress window.
        TProgressFrm progress(db.ProgramDir, parent);
        // With thumbnails, the list is written under a progress window. A stop returns an empty
        // string, as a cancelled dialog does.
        if (!progress.runInSlices(QStringLiteral("Список документов"), exporting, [&](store::JobControl &job) {
                written = WriteDocumentList(db, docs, file, true, title, &job);
            })) {
            if (status)
                status(QStringLiteral("Выгрузка изображений остановлена"));
            return {};
        }
    } else {
        written = WriteDocumentList(db, docs, file, false, title);
    }
    // false from WriteDocumentList means the template was missing. The written file is opened only
    // after that check passes.
    if (!written) {
        tell(missingTemplateMessage(listTemplatePath(db)));
        return {};
    }
    if (withThumbs && status)
        status(QStringLiteral("Выгрузка изображений завершена!"));
    openFile(file);
    return file;
}

void PrintInventory(QWidget *parent, TDBMod &db, const QString &fond, const QString &opis)
{
    const QString filter = QStringLiteral("в формате для Интернета (*.html);;в формате MS Word (*.doc)");
    QString chosen;
    QString file = Dialogs::instance().saveFile(parent, QStringLiteral("Сохранить как"), QString(), filter, &chosen);
    if (file.isEmpty())
        return;
    // With no chosen filter to read, a name without a suffix gets ".doc".
    file = withFilterExtension(file, chosen, QStringLiteral("doc"));
    switch (WriteInventory(db, fond, opis, file)) {
    case InventoryNoTemplate:
        tell(missingTemplateMessage(inventoryTemplatePath(db)));
        return;
    case InventoryNoContent:
        tell(noInventoryContentMessage(inventoryTemplatePath(db)));
        return;
    default:
        // Any other result means the file was written, and it is opened in a word processor when
        // one is found.
        openInWordProcessor(file);
    }
}

} // namespace publish
