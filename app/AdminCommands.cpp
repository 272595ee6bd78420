#include "app/AdminCommands.h"

#include "admin/Backup.h"
#include "admin/Restore.h"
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
#include <QMenu>
#include <QStandardPaths>

#include <memory>

namespace {

// The running program's window, or one made for this call (single-window tests).
template <typename Form>
Form &formFor(Form *shared, std::unique_ptr<Form> &own, QWidget *parent)
{
    if (shared)
        return *shared;
    own = std::make_unique<Form>(parent);
    return *own;
}

const QString kBackupFilter = QStringLiteral("Резервные копии (*.sql)");

} // namespace

bool askAccessMode(TMainFrm &main)
{
    TDBMod &db = main.db();
    if (db.AccessPassword.isEmpty())
        return true;
    std::unique_ptr<TLoginForm> own;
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
    return false;
}

void applyViewOnly(TMainFrm &main)
{
    TDBMod &db = main.db();
    db.EnterViewOnly();
    // A backup carries the whole catalogue, the password's hash too: it is an administrator's task.
    for (QAction *a : {main.actNewItem, main.actNewFile, main.actNewScanner, main.actImport, main.actSetup,
                       main.actBackup, main.actRestore})
        a->setEnabled(false);
    main.miDelete->setEnabled(false);
    main.miDelete->setVisible(false);
    if (TUnitFrm *card = ui::shared().unitFrm)
        card->setViewOnly(true);
}

void actSetupExecute(TMainFrm &main)
{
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
    const QString preset = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                               .filePath(QStringLiteral("%1_%2.sql")
                                             .arg(db.MyServer.params().database,
                                                  QDate::currentDate().toString(Qt::ISODate)));
    QString path = Dialogs::instance().saveFile(&main, QStringLiteral("Резервная копия"), preset, kBackupFilter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".sql");
    // The backup reads through a connection of its own, on a thread of its own.
    const store::ConnectionParams params = db.MyServer.params();
    TProgressFrm progress(&main);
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
    const QString path = Dialogs::instance().openFile(
        &main, QStringLiteral("Восстановить из резервной копии"),
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
        kBackupFilter + QStringLiteral(";;Все файлы (*)"));
    if (path.isEmpty())
        return;
    const store::ConnectionParams params = db.MyServer.params();
    const QString previous = params.database;
    QString restored;
    TProgressFrm progress(&main);
    if (!progress.runOffThread(QStringLiteral("Восстановление каталога"),
                               QStringLiteral("Пожалуйста дождитесь завершения восстановления каталога из "
                                              "резервной копии.\r\nПроцесс может занять несколько минут."),
                               [&](store::JobControl &job) { restored = admin::restoreBackup(params, path, &job); })) {
        Dialogs::instance().message(QStringLiteral("Восстановление остановлено. Текущий каталог не изменён."),
                                    QStringLiteral("Восстановление каталога"), Dialogs::Icon::Information);
        return;
    }
    try {
        admin::switchCatalogue(db, restored);
    } catch (...) {
        // The datasets were closed for the move: the lists come back on the catalogue in use.
        guarded([&main] { main.ReloadCatalogue(); })();
        throw;
    }
    main.ReloadCatalogue();
    Dialogs::instance().message(
        QStringLiteral("Каталог восстановлен из резервной копии в базу данных «%1».\n"
                       "Прежний каталог сохранён в базе данных «%2».")
            .arg(restored, previous),
        QStringLiteral("Восстановление каталога"), Dialogs::Icon::Information);
}
