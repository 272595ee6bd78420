/*
 * Carries out the main window's administration commands on its data module: choosing the access
 * mode, entering and leaving view-only mode, the settings dialog, backup, restore and moving
 * between catalogues. Each writing command returns at once in view-only mode, besides being
 * disabled. Backup and restore run their work off the GUI thread under a progress dialog, using a
 * copy of the connection parameters, and a finished restore moves the program to the new catalogue
 * through moveTo. updatePreviousCatalogue follows every change of catalogue or access mode, so the
 * return command's text and state match the server's databases.
 */
#include "app/AdminCommands.h"

#include "admin/Backup.h"
#include "admin/Catalogues.h"
#include "admin/Restore.h"
#include "admin/forms/CataloguesFrm.h"
#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "app/MainFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/Connection.h"
#include "store/DBMod.h"
#include "store/JobControl.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>

#include <memory>

namespace {

// The running program's window, or one made for this call (single-window tests).
template <typename Form>
Form &formFor(Form *shared, std::unique_ptr<Form> &own, QWidget *parent)
{
    // The shared form is reused when there is one; otherwise a new one is owned by the caller's
    // unique_ptr, and the returned reference must not outlive it.
    if (shared)
        return *shared;
    own = std::make_unique<Form>(parent);
    return *own;
}

const QString kBackupFilter = QStringLiteral("Резервные копии (*.sql)");
const QString kRestoreCaption = QStringLiteral("Восстановление каталога");
const QString kCataloguesCaption = QStringLiteral("Каталоги");

// Moves the program to another catalogue of the server and shows it.
void moveTo(TMainFrm &main, const QString &database)
{
    try {
        admin::switchCatalogue(main.db(), database);
    } catch (...) {
        // The datasets were closed for the move: the lists come back on the catalogue in use.
        guarded([&main] { main.ReloadCatalogue(); })();
        // The original exception is rethrown after the reload attempt, so the caller still sees
        // why the move failed.
        throw;
    }
    // Only after a successful move are the lists reloaded and the return command renamed after the
    // catalogue just left.
    main.ReloadCatalogue();
    updatePreviousCatalogue(main);
}

} // namespace

bool askAccessMode(TMainFrm &main)
{
    TDBMod &db = main.db();
    // With no password set there is nothing to ask, and the program opens in editing mode.
    if (db.AccessPassword.isEmpty())
        return true;
    std::unique_ptr<TLoginForm> own;
    // The shared login form is used when there is one; otherwise a temporary one with no parent.
    TLoginForm &login = formFor(ui::shared().loginForm, own, nullptr);
    login.setDataModule(db);
    switch (login.ask()) {
    case TLoginForm::Outcome::Editing:
        return true;
    case TLoginForm::Outcome::ViewOnly:
        db.EnterViewOnly();
        applyViewOnly(main);
        return true;
    case TLoginForm::Outcome::Closed:
        break;
    }
    // Closed leaves the switch and yields false, which the header says ends the program.
    return false;
}

namespace {

// The commands that write; in view-only mode they are off. A backup carries the whole catalogue,
// the password's hash too, and a restore or a deletion changes catalogues: an administrator's tasks.
QList<QAction *> writingCommands(TMainFrm &main)
{
    // miDelete is handled apart from this list, and is hidden as well as disabled.
    return {main.actNewItem, main.actNewFile, main.actNewScanner, main.actImport, main.actSetup,
            main.actBackup, main.actRestore, main.actPreviousCatalogue, main.actCatalogues};
}

// Shows the access mode in the main window: its caption and its status bar say «Только просмотр».
void showAccessMode(TMainFrm &main, bool viewOnly)
{
    // withViewOnlyMark strips a mark already at the end first, so repeated calls never stack the
    // suffix.
    main.setWindowTitle(withViewOnlyMark(main.windowTitle(), viewOnly));
    auto *mark = main.sbStatus->findChild<QLabel *>(QStringLiteral("sbViewOnly"));
    // The status-bar label is created on the first entry into view-only mode; afterwards it is
    // only found again by its object name and shown or hidden.
    if (!mark && viewOnly) {
        mark = new QLabel(kViewOnlyMark);
        mark->setObjectName(QStringLiteral("sbViewOnly"));
        main.sbStatus->addPermanentWidget(mark);
    }
    if (mark)
        mark->setVisible(viewOnly);
    // actEditMode is visible and enabled only while in view-only mode, as the way back to editing.
    main.actEditMode->setVisible(viewOnly);
    main.actEditMode->setEnabled(viewOnly);
}

} // namespace

QString withViewOnlyMark(const QString &caption, bool viewOnly)
{
    // For example, "Каталог — Только просмотр" with viewOnly false gives "Каталог", and "Каталог"
    // with viewOnly true gives "Каталог — Только просмотр". At most one trailing suffix is
    // removed.
    const QString suffix = QStringLiteral(" — ") + kViewOnlyMark;
    QString plain = caption;
    if (plain.endsWith(suffix))
        plain.chop(suffix.size());
    return viewOnly ? plain + suffix : plain;
}

void applyViewOnly(TMainFrm &main)
{
    TDBMod &db = main.db();
    db.EnterViewOnly();
    for (QAction *a : writingCommands(main))
        a->setEnabled(false);
    main.miDelete->setEnabled(false);
    main.miDelete->setVisible(false);
    // The card is switched too when it exists, so an open card cannot write either.
    if (TUnitFrm *card = ui::shared().unitFrm)
        card->setViewOnly(true);
    showAccessMode(main, true);
}

void leaveViewOnly(TMainFrm &main)
{
    TDBMod &db = main.db();
    db.LeaveViewOnly();
    for (QAction *a : writingCommands(main))
        a->setEnabled(true);
    main.miDelete->setVisible(true);
    if (TUnitFrm *card = ui::shared().unitFrm)
        card->setViewOnly(false);
    showAccessMode(main, false);
    // The loop above re-enabled actPreviousCatalogue unconditionally; this call turns it off again
    // when no earlier catalogue is on the server.
    updatePreviousCatalogue(main);
}

void actEditModeExecute(TMainFrm &main)
{
    // Outside view-only mode the command does nothing.
    if (!main.db().isViewOnly())
        return;
    // The login dialog with editing chosen: the password is asked as at the start.
    TLoginForm login(&main);
    login.setDataModule(main.db());
    // Editing is preselected and rgModeClick is called by hand, so the form is set up as if the
    // user had clicked that choice.
    login.rbEditing->setChecked(true);
    login.rgModeClick();
    // On any other outcome the program stays in view-only mode.
    if (login.ask() == TLoginForm::Outcome::Editing)
        leaveViewOnly(main);
}

void actSetupExecute(TMainFrm &main)
{
    // This check repeats the disabled action, so a call that does not go through the action still
    // cannot open the settings.
    if (main.db().isViewOnly())
        return;
    std::unique_ptr<TSetupForm> own;
    TSetupForm &form = formFor(ui::shared().setupForm, own, &main);
    form.setDataModule(main.db());
    form.exec();
}

void actBackupExecute(TMainFrm &main)
{
    TDBMod &db = main.db();
    if (db.isViewOnly())
        return;
    // The suggested file is in the user's documents folder and is named from the database and
    // today's ISO date; for example, a database "arch" gives "arch_YYYY-MM-DD.sql".
    const QString preset = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(QStringLiteral("%1_%2.sql")
                                             .arg(db.MyServer.params().database,
                                                  QDate::currentDate().toString(Qt::ISODate)));
    QString path = Dialogs::instance().saveFile(&main, QStringLiteral("Резервная копия"), preset, kBackupFilter);
    if (path.isEmpty())
        return;
    // A name typed without an extension gets ".sql"; a name with any other extension is kept as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    // The backup reads through a connection of its own, on a thread of its own.
    const store::ConnectionParams params = db.MyServer.params();
    TProgressFrm progress(db.ProgramDir, &main);
    // A false result is reported as a stopped backup with no file written, and no success message
    // follows.
    if (!progress.runOffThread(QStringLiteral("Резервное копирование"),
                               QStringLiteral("Пожалуйста дождитесь завершения процесса создания резервной "
                                              "копии.\r\nПроцесс может занять несколько минут."),
                               [&](store::JobControl &job) { admin::backupToFile(params, path, &job); })) {
        Dialogs::instance().message(QStringLiteral("Создание резервной копии остановлено, файл не записан."),
                                    QStringLiteral("Резервное копирование"), Dialogs::Icon::Information);
        return;
    }
    Dialogs::instance().message(QStringLiteral("Резервная копия успешно создана"),
                                QStringLiteral("Резервное копирование"), Dialogs::Icon::Information);
}

void actRestoreExecute(TMainFrm &main)
{
    TDBMod &db = main.db();
    if (db.isViewOnly())
        return;
    // The second filter lets any file be chosen, not only .sql.
    const QString path = Dialogs::instance().openFile(
        &main, QStringLiteral("Восстановить из резервной копии"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        kBackupFilter + QStringLiteral(";;Все файлы (*)"));
    if (path.isEmpty())
        return;
    const store::ConnectionParams params = db.MyServer.params();
    // The current database's name is kept before the move, for the question and the final message.
    const QString previous = params.database;
    if (!Dialogs::instance().confirm(
            QStringLiteral("Каталог будет восстановлен из файла «%1» как новый каталог, и программа перейдёт к нему.\n"
                           "Текущий каталог «%2» останется без изменений: к нему можно вернуться командой "
                           "«Вернуться к каталогу «%2»» меню «Каталог».\n\nВосстановить?")
                .arg(QDir::toNativeSeparators(path), previous),
            kRestoreCaption))
        return;
    // Filled inside the job with the name of the database restoreBackup created; it is read only
    // when runOffThread returned true.
    QString restored;
    TProgressFrm progress(db.ProgramDir, &main);
    if (!progress.runOffThread(kRestoreCaption,
                               QStringLiteral("Пожалуйста дождитесь завершения восстановления каталога из "
                                              "резервной копии.\r\nПроцесс может занять несколько минут."),
                               [&](store::JobControl &job) { restored = admin::restoreBackup(params, path, &job); })) {
        Dialogs::instance().message(QStringLiteral("Восстановление остановлено. Текущий каталог не изменён."),
                                    kRestoreCaption, Dialogs::Icon::Information);
        return;
    }
    // Only a finished restore moves the program; a stopped one leaves the current catalogue in
    // use.
    moveTo(main, restored);
    Dialogs::instance().message(
        QStringLiteral("Каталог восстановлен из резервной копии в базу данных «%1».\n"
                       "Прежний каталог сохранён в базе данных «%2»: к нему можно вернуться командой "
                       "«Вернуться к каталогу «%2»» меню «Каталог».")
            .arg(restored, previous),
        kRestoreCaption, Dialogs::Icon::Information);
}

void actPreviousCatalogueExecute(TMainFrm &main)
{
    TDBMod &db = main.db();
    if (db.isViewOnly())
        return;
    // The earlier catalogue's name is read from the settings file at iniPath.
    const QString previous = admin::previousCatalogue(db.iniPath());
    const QString current = db.MyServer.params().database;
    // An empty name and a name no longer on the server both refresh the command's state and tell
    // the user why nothing happens.
    if (previous.isEmpty() || !db.MyServer.databaseNames().contains(previous)) {
        updatePreviousCatalogue(main);
        Dialogs::instance().message(previous.isEmpty() ? QStringLiteral("Программа не работала с другим каталогом.")
                                                       : QStringLiteral("Каталог «%1» не найден.").arg(previous),
                                    kCataloguesCaption, Dialogs::Icon::Information);
        return;
    }
    if (!Dialogs::instance().confirm(QStringLiteral("Перейти к каталогу «%1»?\nКаталог «%2» останется без изменений: "
                                                    "к нему можно вернуться этой же командой.")
                                         .arg(previous, current),
                                     kCataloguesCaption))
        return;
    moveTo(main, previous);
}

void actCataloguesExecute(TMainFrm &main)
{
    TDBMod &db = main.db();
    if (db.isViewOnly())
        return;
    // The dialog may delete databases, including the one the return command names, so that command
    // is refreshed after the dialog closes.
    TCataloguesFrm form(db.MyServer, db.ProgramDir, &main);
    form.exec();
    updatePreviousCatalogue(main);
}

void updatePreviousCatalogue(TMainFrm &main)
{
    TDBMod &db = main.db();
    // Without a connection the settings are not read, and the command falls back to its generic
    // text, disabled.
    const QString previous = db.MyServer.isConnected() ? admin::previousCatalogue(db.iniPath()) : QString();
    const bool there = !previous.isEmpty() && db.MyServer.databaseNames().contains(previous);
    main.actPreviousCatalogue->setText(there ? QStringLiteral("Верну&ться к каталогу «%1»").arg(previous)
                                             : kPreviousCatalogueText);
    // Even when that catalogue exists, the command stays off in view-only mode.
    main.actPreviousCatalogue->setEnabled(there && !db.isViewOnly());
}
