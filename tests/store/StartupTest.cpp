/*
 * Tests start-up of the data module and of the server parameters dialog against a database server
 * reached through testenv, in the shared program folder. Each fixture test begins and ends with
 * the configuration file removed. startUp builds a TDBMod and runs DataModuleCreate with callbacks
 * that count dialog requests, pass them to the given answer and collect the errors shown. Cases
 * cover defaults, values from the configuration file and from the settings table, the dialog's
 * creating, completing and refusing of catalogues, and the whole Program block. ScriptedDialogs
 * collects the message boxes shown, so tests check their text, caption and icon.
 */
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "app/AdvSearchForm.h"
#include "app/MainFrm.h"
#include "ui/PlzWaitFrm.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "viewer/forms/PreviewFrm.h"
#include "intake/forms/ScanFrm.h"
#include "publish/forms/SelectionForm.h"
#include "app/Program.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/IniFile.h"
#include "admin/forms/SQLSetupFrm.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Every test here starts from the shared program folder without a configuration file.
class StartupTest : public ::testing::Test
{
protected:
    // Removing the file first makes the state without a configuration the start of every test,
    // even if an earlier run left a file behind.
    void SetUp() override
    {
        programDir = testenv::programDir();
        QFile::remove(iniPath());
    }
    void TearDown() override { QFile::remove(iniPath()); }

    // The file name is appended directly, so programDir has to end in a separator.
    QString iniPath() const { return programDir + QStringLiteral("Vorlan.ini"); }

    void writeIni(const QByteArray &text)
    {
        QFile f(iniPath());
        // An ASSERT in a void helper only returns from writeIni; the test goes on, and a failed
        // write shows up as a later mismatch.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // Runs start-up; the server parameters dialog, when asked for, gets the answer given.
    std::unique_ptr<TDBMod> startUp(std::function<bool(TDBMod &)> dialogAnswer = nullptr)
    {
        auto db = std::make_unique<TDBMod>(programDir);
        TDBMod::StartupUi ui;
        // The callbacks capture db, dialogAnswer and the fixture by reference, so they may only
        // run within DataModuleCreate.
        ui.askServerParameters = [&] {
            ++dialogShown;
            // With no answer function the dialog counts as refused.
            return dialogAnswer ? dialogAnswer(*db) : false;
        };
        ui.showError = [&](const QString &message) { errors << message; };
        db->DataModuleCreate(ui);
        return db;
    }

    QString programDir;
    int dialogShown = 0;
    QStringList errors;
};

bool tableExists(store::Connection &c, const QString &table)
{
    // Any row returned means a table by that name exists.
    store::Result r = c.query(QStringLiteral("SHOW TABLES LIKE '%1'").arg(table));
    return r.next();
}

} // namespace

TEST_F(StartupTest, NoConfigurationFileUsesDefaultsAndWritesNothing)
{
    // The default database is not expected to exist on the test server, so the first connection
    // fails, the dialog is asked for once, and refusing it leaves ConnectFailed set.
    auto db = startUp();
    const store::ConnectionParams &p = db->MyServer.params();
    EXPECT_EQ(p.host, QStringLiteral("localhost"));
    EXPECT_EQ(p.user, QStringLiteral("root"));
    EXPECT_EQ(p.password, QString());
    EXPECT_EQ(p.database, QStringLiteral("rirovozazav"));
    EXPECT_EQ(dialogShown, 1); // no such database: the dialog is asked for
    EXPECT_TRUE(db->ConnectFailed);
    EXPECT_TRUE(errors.isEmpty()); // the first attempt's own error is not shown
    EXPECT_FALSE(QFile::exists(iniPath()));
    EXPECT_EQ(db->StartDate, QDate::currentDate());
    EXPECT_TRUE(db->codec.jpegOptimizeHuffman); // the fixed codec settings apply even so
    // With no connection the settings table is never read, so quality stays 0 rather than the 75 a
    // connected catalogue gives when it has no quality row.
    EXPECT_EQ(db->ImageQuality, 0);
}

TEST_F(StartupTest, TransitionTypeSetsTheRandomFlagAboveTwentyFive)
{
    // "-1" wraps to 65535 in the unsigned 16-bit type, which is above 25; text that is not a
    // number and a missing key both give 1 without the random flag.
    const struct { const char *value; quint16 type; bool random; } cases[] = {
        {"26", 26, true}, {"25", 25, false}, {"-1", 65535, true}, {"abc", 1, false}, {nullptr, 1, false},
    };
    for (const auto &c : cases) {
        // Each case starts without a file, so the missing-key case sees nothing left from the one
        // before.
        QFile::remove(iniPath());
        if (c.value)
            writeIni(QByteArray("[COMMON]\r\nTransitionType=") + c.value + "\r\n");
        auto db = startUp();
        EXPECT_EQ(db->TransitionType, c.type) << (c.value ? c.value : "missing");
        EXPECT_EQ(db->RandomTransition, c.random) << (c.value ? c.value : "missing");
    }
}

TEST_F(StartupTest, SettingsRowsGiveQualityFormatAndPassword)
{
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("settings"));
    testenv::createCatalogue(name);
    auto conn = testenv::connect(name);
    writeIni(QByteArray("[MySQL]\r\ndatabase=") + name.toLatin1() + "\r\n");

    struct Case { std::optional<QString> quality, format, password; int wantQuality, wantFormat; QString wantPassword; };
    // Quality 40 gives 50, 120 gives 100, no row gives 75 and 85 stays 85; 300 is cut to its low
    // byte, 44, and then rises to 50 like 40, so the value ends in 50..100. Format 5 and "x" give
    // 0, and a missing password row gives an empty password, as an empty one does.
    const Case cases[] = {
        {QStringLiteral("40"), QStringLiteral("1"), QStringLiteral("секрет"), 50, 1, QStringLiteral("секрет")},
        {QStringLiteral("120"), QStringLiteral("2"), std::nullopt, 100, 2, QString()},
        {std::nullopt, QStringLiteral("5"), QString(), 75, 0, QString()},
        {QStringLiteral("300"), std::nullopt, std::nullopt, 50, 0, QString()}, // 300 & 0xFF = 44
        {QStringLiteral("85"), QStringLiteral("x"), std::nullopt, 85, 0, QString()},
    };
    for (const Case &c : cases) {
        // Clearing the table each round makes a row left out of a case truly absent, not left over
        // from the previous case.
        conn->execute(QStringLiteral("DELETE FROM settings"));
        const std::pair<QString, std::optional<QString>> rows[] = {
            {QStringLiteral("quality"), c.quality}, {QStringLiteral("format"), c.format}, {QStringLiteral("password"), c.password}};
        // A nullopt value inserts no row at all, which is not the same as inserting an empty
        // string.
        for (const auto &[key, value] : rows)
            if (value)
                conn->execute(QStringLiteral("INSERT INTO settings VALUES (:n, :v)"),
                              {{QStringLiteral("n"), key}, {QStringLiteral("v"), *value}});
        auto db = startUp();
        EXPECT_FALSE(db->ConnectFailed);
        EXPECT_EQ(dialogShown, 0);
        EXPECT_EQ(db->ImageQuality, c.wantQuality) << c.quality.value_or("none").toStdString();
        // The quality read is also passed on to the codec's JPEG setting.
        EXPECT_EQ(db->codec.jpegQuality, c.wantQuality);
        EXPECT_EQ(db->ImageFormat, c.wantFormat) << c.format.value_or("none").toStdString();
        EXPECT_EQ(db->AccessPassword, c.wantPassword);
    }
}

TEST_F(StartupTest, SaveSettingInsertsThenReplaces)
{
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName());
    db->SaveSetting(QStringLiteral("quality"), QStringLiteral("80"));
    db->SaveSetting(QStringLiteral("quality"), QStringLiteral("90"));
    store::Result r = db->MyServer.query(QStringLiteral("SELECT * FROM settings"));
    ASSERT_TRUE(r.next());
    // The second column holds the later value, and the next call finds no second row.
    EXPECT_EQ(r.text(1), QStringLiteral("90"));
    EXPECT_FALSE(r.next());
}

TEST_F(StartupTest, DialogCreatesAMissingDatabaseAndTheNameIsStored)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("Новый каталог"));
    auto db = startUp([&](TDBMod &mod) {
        TSQLSetupFrm form;
        form.setDataModule(mod);
        form.FormShow();
        // Without a configuration the box starts with the default database name.
        EXPECT_EQ(form.cbDatabase->currentText(), QStringLiteral("rirovozazav"));
        form.cbDatabase->setEditText(name);
        // OK creates the database from the install script, as the documents table checked below
        // shows.
        form.btnOkClick();
        return form.result() == QDialog::Accepted;
    });
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_FALSE(db->ConnectFailed);
    EXPECT_TRUE(tableExists(db->MyServer, QStringLiteral("documents")));
    // Accepting writes the chosen name into the configuration file, which the next start reads.
    EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), name);
    // The new catalogue gives quality 75, as a catalogue without a quality row does.
    EXPECT_EQ(db->ImageQuality, 75);

    // The next start connects directly.
    dialogShown = 0;
    auto again = startUp();
    EXPECT_EQ(dialogShown, 0);
    EXPECT_FALSE(again->ConnectFailed);
}

TEST_F(StartupTest, DialogConnectsToAnExistingCatalogueWithoutTheScriptAndCompletesAHalfMadeOne)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("existing"));
    testenv::createCatalogue(name);
    testenv::connect(name)->execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('kept')"));
    // The configuration names a database that is absent, so start-up fails and asks for the
    // dialog.
    writeIni("[MySQL]\r\ndatabase=nowhere\r\n");
    const auto answer = [&](TDBMod &mod) {
        TSQLSetupFrm form;
        form.setDataModule(mod);
        form.cbDatabase->setEditText(name);
        form.btnOkClick();
        return form.result() == QDialog::Accepted;
    };

    // A whole catalogue needs no script: it only connects, even with the script gone.
    const QString schema = programDir + QStringLiteral("schema/install_db.sql");
    // The install script is moved aside to show that a whole catalogue is opened without reading
    // it, and it is put back before the first check that could end the test.
    ASSERT_TRUE(QFile::rename(schema, schema + QStringLiteral(".away")));
    auto db = startUp(answer);
    QFile::rename(schema + QStringLiteral(".away"), schema);
    EXPECT_TRUE(dialogs.messages().isEmpty());
    ASSERT_FALSE(db->ConnectFailed);
    EXPECT_EQ(IniFile(iniPath()).readString(QStringLiteral("MySQL"), QStringLiteral("database"), {}), name);
    db.reset();

    // A catalogue left with a table missing gets it, and its rows stay.
    testenv::connect(name)->execute(QStringLiteral("DROP TABLE topics"));
    // The name is reset because the dialog stored the real one, and without this the next start
    // would connect without asking for the dialog.
    writeIni("[MySQL]\r\ndatabase=nowhere\r\n");
    db = startUp(answer);
    ASSERT_FALSE(db->ConnectFailed);
    EXPECT_TRUE(tableExists(db->MyServer, QStringLiteral("topics")));
    store::Result rows = db->MyServer.query(QStringLiteral("SELECT caption FROM documents"));
    ASSERT_TRUE(rows.next());
    // The row inserted before both starts is still there, so completing a catalogue adds the
    // missing table and leaves the others in place.
    EXPECT_EQ(rows.text(0), QStringLiteral("kept"));
}

TEST_F(StartupTest, DialogRefusalsKeepItOpenAndChangeNothing)
{
    ScriptedDialogs dialogs;
    auto db = std::make_unique<TDBMod>(programDir);
    TSQLSetupFrm form;
    form.setDataModule(*db);

    form.cbDatabase->setEditText(QString());
    form.btnOkClick();
    // An empty name is refused with a single warning.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Необходимо указать название базы данных"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::None);

    // A broken script: the error reaches the default display, the half-made database is gone.
    const QString schema = db->schemaPath();
    const QString saved = schema + QStringLiteral(".saved");
    // The real script is kept aside and replaced by one whose second statement cannot be parsed.
    QFile::rename(schema, saved);
    {
        QFile broken(schema);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("CREATE TABLE ok (id INT);\nCREATE TABEL broken (id INT);\n");
    }
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("broken"));
    form.cbDatabase->setEditText(name);
    // The script error leaves btnOkClick as a DbError, the dialog is not accepted and the module's
    // connection is closed.
    EXPECT_THROW(form.btnOkClick(), DbError);
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_FALSE(db->MyServer.isConnected());
    EXPECT_FALSE(testenv::connect(QString())->databaseNames().contains(name));

    // No script at all.
    QFile::remove(schema);
    // With no script the same name is refused with an error message, and no database of that name
    // is left.
    form.btnOkClick();
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_EQ(dialogs.messages()[1].text, QStringLiteral("Не найден файл install_db.sql. Попробуйте переустановить программу"));
    EXPECT_EQ(dialogs.messages()[1].caption, QStringLiteral("Ошибка: не найден файл"));
    EXPECT_EQ(dialogs.messages()[1].icon, Dialogs::Icon::Error);
    EXPECT_FALSE(testenv::connect(QString())->databaseNames().contains(name));
    // The script is restored because later tests create catalogues from it.
    QFile::rename(saved, schema);
    // None of the refusals wrote the configuration file.
    EXPECT_FALSE(QFile::exists(iniPath()));
}

TEST_F(StartupTest, DatabaseNamesAreComparedExactlyAndQuotedAsIdentifiers)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("Case"));
    testenv::createCatalogue(name);
    auto db = std::make_unique<TDBMod>(programDir);
    TSQLSetupFrm form;
    form.setDataModule(*db);
    // Another case is another database on this server; a backtick cannot break out of the name.
    const QString other = name.toLower() + QStringLiteral("`; DROP DATABASE ") + name + QStringLiteral("; --");
    form.cbDatabase->setEditText(other);
    form.btnOkClick();
    // The name is kept as typed for the connection, a full catalogue is built in it, and the
    // original database remains beside it.
    ASSERT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(db->MyServer.params().database, other);
    EXPECT_TRUE(tableExists(db->MyServer, QStringLiteral("documents")));
    const QStringList names = testenv::connect(QString())->databaseNames();
    EXPECT_TRUE(names.contains(name));
    EXPECT_TRUE(names.contains(other));
}

TEST_F(StartupTest, ClosedDialogEndsTheRunWithTheMainWindowsMessage)
{
    ScriptedDialogs dialogs;
    // The dialog is shown modally by the program block; close it as the user would.
    QTimer::singleShot(0, [] {
        if (auto *form = qobject_cast<TSQLSetupFrm *>(QApplication::activeModalWidget()))
            form->reject();
    });
    Program program(programDir);
    ASSERT_TRUE(program.DBMod->ConnectFailed);
    EXPECT_EQ(program.SQLSetupFrm, nullptr); // destroyed at the end of start-up
    // After a failed start, showing the main window shows the error and then closes the window.
    program.MainFrm->show();
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Внимание"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);
    // Up to 200 waits of 10 ms, about two seconds, are allowed for the window to close.
    for (int i = 0; i < 200 && program.MainFrm->isVisible(); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(program.MainFrm->isVisible());
    EXPECT_FALSE(QFile::exists(iniPath())); // no layout written after a failed start
}

TEST_F(StartupTest, EnteringTheDatabaseBoxListsTheServersDatabases)
{
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("listed"));
    testenv::createCatalogue(name);
    auto db = std::make_unique<TDBMod>(programDir);
    TSQLSetupFrm form;
    form.setDataModule(*db);
    form.cbDatabase->setEditText(QStringLiteral("typed"));
    // Entering the box fills its list with the server's databases and keeps the typed text.
    form.cbDatabaseEnter();
    QStringList items;
    for (int i = 0; i < form.cbDatabase->count(); ++i)
        items << form.cbDatabase->itemText(i);
    EXPECT_TRUE(items.contains(name));
    EXPECT_FALSE(items.contains(QStringLiteral("введите название базы данных")));
    EXPECT_EQ(form.cbDatabase->currentText(), QStringLiteral("typed"));
}

TEST_F(StartupTest, ProgramBlockCreatesEveryWindowOnceWithItsCaption)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("program"));
    testenv::createCatalogue(name);
    writeIni(QByteArray("[MySQL]\r\ndatabase=") + name.toLatin1() + "\r\n");
    Program program(programDir);
    EXPECT_FALSE(program.DBMod->ConnectFailed);
    // Each window Program owns must exist and carry its own title.
    const std::pair<QWidget *, const char *> windows[] = {
        {static_cast<QWidget *>(program.MainFrm.get()), "Тальвира"},
        {static_cast<QWidget *>(program.UnitFrm.get()), "Карточка документа"},
        {static_cast<QWidget *>(program.ScanFrm.get()), "Сканирование"},
        {static_cast<QWidget *>(program.TopicFrm.get()), "Выберите тематику"},
        {static_cast<QWidget *>(program.PreviewFrm.get()), "Просмотр изображения"},
        {static_cast<QWidget *>(program.PlzWaitFrm.get()), "Пожалуйста подождите"},
        {static_cast<QWidget *>(program.SelectionForm.get()), "Подборка"},
        {static_cast<QWidget *>(program.LoginForm.get()), "Вход в программу"},
        {static_cast<QWidget *>(program.SetupForm.get()), "Параметры"},
        {static_cast<QWidget *>(program.AdvSearchForm.get()), "Расширенный поиск"},
    };
    for (const auto &[window, caption] : windows) {
        ASSERT_NE(window, nullptr) << caption;
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(caption));
    }
    // A start against a whole catalogue shows no message box.
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(StartupTest, ProgramSettlesDocumentsThatAKilledImportOrScanLeftUnfinished)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("settle"));
    testenv::createCatalogue(name);
    {
        auto c = testenv::connect(name);
        // Stored its image, then killed before the mark was cleared; killed before its image;
        // an ordinary document that simply has no image yet.
        c->execute(QStringLiteral("INSERT INTO documents (id, caption, file) VALUES (1, 'whole', -1), "
                                  "(2, 'half', -1), (3, 'plain', NULL)"));
        c->execute(QStringLiteral("INSERT INTO photos (doc_id, image) VALUES (1, 'x')"));
    }
    writeIni(QByteArray("[MySQL]\r\ndatabase=") + name.toLatin1() + "\r\n");
    Program program(programDir);
    ASSERT_FALSE(program.DBMod->ConnectFailed);
    store::Result rows = program.DBMod->MyServer.query(QStringLiteral("SELECT id, file FROM documents ORDER BY id"));
    QStringList seen;
    while (rows.next())
        seen << QStringLiteral("%1:%2").arg(rows.integer(0)).arg(rows.text(1));
    // Document 1, with its image stored, gets file 1; document 2, marked -1 without an image, is
    // removed; document 3 keeps its NULL file, read as empty text.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1:1"), QStringLiteral("3:")}));
}

TEST_F(StartupTest, UnwritableConfigurationStillLoadsTheSettingsAfterTheDialog)
{
    ScriptedDialogs dialogs;
    const QString name = testenv::uniqueDatabaseName(QStringLiteral("nowrite"));
    testenv::createCatalogue(name);
    testenv::connect(name)->execute(QStringLiteral("INSERT INTO settings VALUES ('password', 'секрет')"));
    // A folder stands where the file should be, so the dialog's attempt to store the name fails.
    ASSERT_TRUE(QDir().mkpath(iniPath())); // a folder where the file should be: no write can succeed
    auto db = startUp([&](TDBMod &mod) {
        TSQLSetupFrm form;
        form.setDataModule(mod);
        form.cbDatabase->setEditText(name);
        form.btnOkClick();
        return form.result() == QDialog::Accepted;
    });
    // The folder is removed before the checks, because SetUp and TearDown remove only a file.
    QDir().rmdir(iniPath());
    EXPECT_FALSE(db->ConnectFailed);
    // The failed write is reported once through showError, yet the connection made by the dialog
    // is kept and the settings are read from it.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(db->AccessPassword, QStringLiteral("секрет"));
    EXPECT_EQ(db->ImageQuality, 75);
}

TEST_F(StartupTest, ServerMessagesQuotingCatalogueTextReadAsWritten)
{
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName());
    db->SaveSetting(QStringLiteral("пароль"), QStringLiteral("1"));
    try {
        // The key is already saved, so a second row with the same key is refused, and the server's
        // message must quote the key as the same Cyrillic text.
        db->MyServer.execute(QStringLiteral("INSERT INTO settings VALUES ('пароль', '2')"));
        FAIL() << "duplicate accepted";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'пароль'"))) << e.message().toStdString();
    }
}
