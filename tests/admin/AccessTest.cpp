// The settings dialog, the login dialog and view-only mode, driven through their real widgets.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/Password.h"
#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "app/AdminCommands.h"
#include "app/MainFrm.h"
#include "card/forms/UnitFrm.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/SampleCatalogue.h"
#include "ui/Shared.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A document with only its unit numbers, list and caption set; every other field keeps the default
// of sample::Document, so there is no date and the texts are empty.
sample::Document doc(const char *f, const char *o, const char *d, int list, const QString &caption)
{
    sample::Document x;
    x.fnum = QLatin1String(f);
    x.onum = QLatin1String(o);
    x.dnum = QLatin1String(d);
    x.list = list;
    x.caption = caption;
    return x;
}

// Every row of the settings table as a name-to-value map. An empty map means nothing was saved
// after SetUp's DELETE.
QMap<QString, QString> settingsRows(store::Connection &c)
{
    QMap<QString, QString> rows;
    store::Result r = c.query(QStringLiteral("SELECT name, value FROM settings"));
    while (r.next())
        rows.insert(r.text(0), r.text(1));
    return rows;
}

// Sends each character as a key event that carries the character as text, with the same Key_A code
// for every one. The widget's own key handling runs as for real typing, Cyrillic included.
void typeText(QWidget *widget, const QString &text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_A, QString(ch), Qt::NoModifier);
}

class Access : public ::testing::Test
{
protected:
    // Each test gets its own database and starts with no ini file and an empty settings table, so
    // every value loaded or saved comes from the test itself.
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("acc")));
        QFile::remove(db->iniPath());
        db->MyServer.execute(QStringLiteral("DELETE FROM settings"));
    }
    // The shared card pointer is cleared first, then the window goes before the card, so no shared
    // pointer is left to a destroyed card.
    void TearDown() override
    {
        ui::shared().unitFrm = nullptr;
        window.reset();
        card.reset();
        QFile::remove(db->iniPath());
    }

    // Runs work on the modal dialog of type Form once it is up (inside its own event loop). The
    // watch ends with the test, so a dialog that never came cannot catch a later test's dialog.
    template <typename Form>
    void whenModal(std::function<void(Form &)> work)
    {
        // Polls every 10 ms because the dialog's exec blocks the test's code; the check runs
        // inside the dialog's own modal event loop.
        auto *timer = new QTimer(&watches);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, work] {
            // The timer is stopped before work runs, so work fires once even if it opens another
            // event loop or the dialog stays up.
            if (auto *form = qobject_cast<Form *>(QApplication::activeModalWidget())) {
                timer->stop();
                work(*form);
            }
        });
        timer->start();
    }

    void showSetup()
    {
        // A new form on each call, so a second call starts from the values in memory, not from the
        // fields of the earlier form.
        setup = std::make_unique<TSetupForm>();
        setup->setDataModule(*db);
        setup->show();
        // Processes pending events so the form is fully shown before the test asks its controls
        // whether they are visible.
        QApplication::processEvents();
    }

    void openMainWindow()
    {
        card = std::make_unique<TUnitFrm>();
        card->setDataModule(*db);
        ui::shared().unitFrm = card.get();
        window = testenv::shownMainWindow(*db);
    }

    // Opens the main window and answers its login with "Редактирование" and the password. A
    // refused password closes the login (which ends the program), so the test fails, not waits.
    void openMainWindowEditing(const QString &password)
    {
        // Armed before openMainWindow because the login runs modally while the window is being
        // shown.
        whenModal<TLoginForm>([password](TLoginForm &login) {
            login.rbEditing->click();
            typeText(login.edPassword, password);
            login.btnOk->click();
            if (login.isVisible())
                login.close();
        });
        openMainWindow();
    }

    QObject watches;
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TSetupForm> setup;
    std::unique_ptr<TUnitFrm> card;
    std::unique_ptr<TMainFrm> window;
    ScriptedDialogs dialogs;
};

} // namespace

TEST_F(Access, SetupShowsTheValuesInMemoryButNoPasswordAndSavingUnchangedWritesNoRow)
{
    // With a hash in memory, the form must show the placeholder for a password that is set and
    // enable the removal box.
    db->AccessPassword = admin::hashPassword(QStringLiteral("Ключ"));
    // Index 1 of the format list is the entry shown as JPEG-2000 in the check below.
    db->ImageFormat = 1;
    db->SetImageQuality(50); // below the control's range: shown as its lowest position
    showSetup();
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Параметры"));
    EXPECT_TRUE(setup->edPassword->text().isEmpty());
    EXPECT_EQ(setup->edPassword->placeholderText(), QStringLiteral("Пароль задан; введите новый, чтобы заменить его"));
    EXPECT_TRUE(setup->chkRemovePassword->isEnabled());
    EXPECT_FALSE(setup->chkRemovePassword->isChecked());
    EXPECT_EQ(setup->cbFormat->currentText(), QStringLiteral("JPEG-2000"));
    EXPECT_EQ(setup->udQuality->value(), 55);
    EXPECT_EQ(setup->edQuality->text(), QStringLiteral("55"));
    EXPECT_EQ(setup->lblHint->text(), QStringLiteral("Оптимальное качество, но медленная обработка"));

    // Saving with nothing changed writes no row and keeps the quality in memory at 50, not the 55
    // the control shows.
    setup->btnSave->click();
    EXPECT_EQ(setup->result(), QDialog::Accepted);
    EXPECT_TRUE(settingsRows(db->MyServer).isEmpty());
    EXPECT_EQ(db->ImageQuality, 50);

    // Close leaves everything as it was, typed changes too.
    const QString stored = db->AccessPassword;
    // A new form: the password typed below is thrown away by Close, so both the stored hash and
    // the settings table stay as they were.
    showSetup();
    typeText(setup->edPassword, QStringLiteral("другой"));
    setup->btnClose->click();
    EXPECT_EQ(setup->result(), QDialog::Rejected);
    EXPECT_EQ(db->AccessPassword, stored);
    EXPECT_TRUE(settingsRows(db->MyServer).isEmpty());
}

TEST_F(Access, ATypedPasswordIsStoredAsASaltedHashThatTheLoginChecks)
{
    // No password is set, so the removal box is disabled.
    showSetup();
    EXPECT_EQ(setup->edPassword->placeholderText(), QStringLiteral("Пароль не задан"));
    EXPECT_FALSE(setup->chkRemovePassword->isEnabled());
    setup->edPassword->setFocus();
    typeText(setup->edPassword, QStringLiteral("Ключ от архива"));
    setup->btnSave->click();
    const QString stored = settingsRows(db->MyServer).value(QStringLiteral("password"));
    // The stored value is an Argon2id encoded string, and no part of the plain text appears in it.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("$argon2id$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("Ключ")));
    EXPECT_EQ(db->AccessPassword, stored);
    EXPECT_TRUE(admin::passwordMatches(stored, QStringLiteral("Ключ от архива")));
    // The same letters in a different case must not match.
    EXPECT_FALSE(admin::passwordMatches(stored, QStringLiteral("ключ от архива")));
    EXPECT_NE(admin::hashPassword(QStringLiteral("Ключ от архива")), stored); // salted

    // Typing another replaces it; the dialog shows neither.
    showSetup();
    EXPECT_TRUE(setup->edPassword->text().isEmpty());
    typeText(setup->edPassword, QStringLiteral("второй"));
    setup->btnSave->click();
    EXPECT_TRUE(admin::passwordMatches(db->AccessPassword, QStringLiteral("второй")));
    EXPECT_TRUE(admin::passwordMatches(settingsRows(db->MyServer).value(QStringLiteral("password")), QStringLiteral("второй")));

    // The login must accept the replacement password and show no message.
    openMainWindowEditing(QStringLiteral("второй"));
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(db->isViewOnly());
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Access, APasswordOfAnOlderCatalogueIsAcceptedAndReplacedByItsHash)
{
    // At the first editing login.
    db->SaveSetting(QStringLiteral("password"), QStringLiteral("секрет"));
    // LoadSettings reads the plain value written above into AccessPassword, as a catalogue from
    // before hashing holds it.
    db->LoadSettings();
    openMainWindowEditing(QStringLiteral("секрет"));
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(db->isViewOnly());
    QString stored = settingsRows(db->MyServer).value(QStringLiteral("password"));
    // The plain password was accepted and rewritten as a hash, both in the table and in memory.
    EXPECT_TRUE(admin::isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(admin::passwordMatches(stored, QStringLiteral("секрет")));
    EXPECT_EQ(db->AccessPassword, stored);

    // At a save of the settings that changes nothing else.
    db->SaveSetting(QStringLiteral("password"), QStringLiteral("старый"));
    db->LoadSettings();
    showSetup();
    EXPECT_TRUE(setup->edPassword->text().isEmpty());
    // Nothing was typed, yet this save also replaces the plain value with its hash.
    setup->btnSave->click();
    stored = settingsRows(db->MyServer).value(QStringLiteral("password"));
    EXPECT_TRUE(admin::isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(admin::passwordMatches(stored, QStringLiteral("старый")));
}

TEST_F(Access, TiffHidesTheQualityKeepsItAndSavesOnlyTheFormat)
{
    // JPEG (index 0) at quality 80 first, so the quality controls are visible before the switch to
    // TIFF.
    db->ImageFormat = 0;
    db->SetImageQuality(80);
    showSetup();
    EXPECT_TRUE(setup->udQuality->isVisible());
    EXPECT_EQ(setup->lblHint->text(), QStringLiteral("Хорошее качество, небольшой объём"));

    setup->cbFormat->setFocus();
    QTest::keyClick(setup->cbFormat, Qt::Key_End); // the last item: TIFF
    EXPECT_EQ(setup->cbFormat->currentIndex(), 2);
    EXPECT_FALSE(setup->udQuality->isVisible());
    EXPECT_FALSE(setup->edQuality->isVisible());
    EXPECT_FALSE(setup->lblQuality->isVisible());
    EXPECT_EQ(setup->lblHint->text(), QStringLiteral("Сжатие без потерь качества, но большой объём"));
    // Hidden, not reset: the spin box still holds 80.
    EXPECT_EQ(setup->udQuality->value(), 80);

    // Only the changed format is written, as the list index 2; the quality stays 80 in memory.
    setup->btnSave->click();
    const QMap<QString, QString> expected{{QStringLiteral("format"), QStringLiteral("2")}};
    EXPECT_EQ(settingsRows(db->MyServer), expected);
    EXPECT_EQ(db->ImageFormat, 2);
    EXPECT_EQ(db->ImageQuality, 80);
}

TEST_F(Access, QualityStepsByFiveWithinItsBoundsAndReachesTheCodec)
{
    db->SetImageQuality(95);
    showSetup();
    setup->udQuality->setFocus();
    QTest::keyClick(setup->udQuality, Qt::Key_Up);
    QTest::keyClick(setup->udQuality, Qt::Key_Up); // stops at 100
    EXPECT_EQ(setup->udQuality->value(), 100);
    setup->udQuality->setValue(55);
    // 55 is the lowest position, so Down leaves it there.
    QTest::keyClick(setup->udQuality, Qt::Key_Down);
    EXPECT_EQ(setup->udQuality->value(), 55);
    // 55 to 60, the only change made since the form opened, so it is the only row saved.
    QTest::keyClick(setup->udQuality, Qt::Key_Up);
    setup->btnSave->click();
    const QMap<QString, QString> expected{{QStringLiteral("quality"), QStringLiteral("60")}};
    EXPECT_EQ(settingsRows(db->MyServer), expected);
    EXPECT_EQ(db->ImageQuality, 60);
    // The saved quality also reaches the codec's JPEG quality setting.
    EXPECT_EQ(db->codec.jpegQuality, 60);
}

TEST_F(Access, AnEmptyFieldKeepsThePasswordAndTheBoxRemovesIt)
{
    const QString hash = admin::hashPassword(QStringLiteral("секрет"));
    db->SaveSetting(QStringLiteral("password"), hash);
    db->LoadSettings();
    showSetup();
    // Typing and then clearing leaves an empty field, which keeps the password rather than
    // removing it.
    typeText(setup->edPassword, QStringLiteral("x"));
    setup->edPassword->clear();
    setup->btnSave->click();
    EXPECT_EQ(settingsRows(db->MyServer).value(QStringLiteral("password")), hash);
    EXPECT_EQ(db->AccessPassword, hash);

    showSetup();
    typeText(setup->edPassword, QStringLiteral("x"));
    // Checking the box clears and disables the field, so the typed x is discarded.
    QTest::mouseClick(setup->chkRemovePassword, Qt::LeftButton);
    EXPECT_TRUE(setup->chkRemovePassword->isChecked());
    EXPECT_FALSE(setup->edPassword->isEnabled());
    EXPECT_TRUE(setup->edPassword->text().isEmpty());
    EXPECT_EQ(setup->edPassword->placeholderText(), QStringLiteral("Пароль будет снят"));
    setup->btnSave->click();
    // Removal writes the password row with an empty value instead of deleting the row.
    const QMap<QString, QString> expected{{QStringLiteral("password"), QString()}};
    EXPECT_EQ(settingsRows(db->MyServer), expected);

    // A stale value in memory proves that LoadSettings reads the empty stored value back.
    db->AccessPassword = QStringLiteral("stale");
    db->LoadSettings(); // the next start
    EXPECT_TRUE(db->AccessPassword.isEmpty());
    bool asked = false;
    // Records whether a login was asked; with no password none should come.
    whenModal<TLoginForm>([&](TLoginForm &login) {
        asked = true;
        login.reject();
    });
    openMainWindow();
    EXPECT_FALSE(asked);
    EXPECT_TRUE(window->isVisible());
    // Without a password the program starts in editing mode.
    EXPECT_TRUE(window->actNewItem->isEnabled());
    EXPECT_FALSE(db->isViewOnly());
}

TEST_F(Access, LoginRefusesAPasswordThatDiffersInLetterCase)
{
    db->AccessPassword = admin::hashPassword(QStringLiteral("Секрет"));
    TLoginForm login;
    login.setDataModule(*db);
    std::optional<TLoginForm::Outcome> outcome;
    // Queued to run once ask() enters its event loop, so the form is up when the checks run.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(login.windowTitle(), QStringLiteral("Вход в программу"));
        EXPECT_TRUE(login.rbViewOnly->isChecked());
        EXPECT_FALSE(login.edPassword->isVisible());
        // View-only is preselected and the password row is hidden; the form grows from 126 to 164
        // pixels when the row appears.
        EXPECT_EQ(login.height(), 126);
        QTest::mouseClick(login.rbEditing, Qt::LeftButton);
        EXPECT_TRUE(login.edPassword->isVisible());
        EXPECT_TRUE(login.lblPassword->isVisible());
        EXPECT_EQ(login.height(), 164);
        EXPECT_EQ(login.edPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(login.focusWidget(), login.edPassword);

        typeText(login.edPassword, QStringLiteral("секрет"));
        // Return presses the default button. The lowercase password is refused with exactly one
        // message, and the form stays open.
        QTest::keyClick(login.edPassword, Qt::Key_Return); // the default button
        ASSERT_EQ(dialogs.messages().size(), 1);
        EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Неверный пароль, повторите ввод"));
        EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Неверный пароль"));
        EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Information);
        EXPECT_TRUE(login.isVisible());
        QTest::keyClick(&login, Qt::Key_Escape); // no cancel button: Esc does not end the program
        EXPECT_TRUE(login.isVisible());

        login.edPassword->clear();
        typeText(login.edPassword, QStringLiteral("Секрет"));
        // The right case ends ask() with Editing; the message count stays at one.
        login.btnOk->click();
    });
    outcome = login.ask();
    EXPECT_EQ(outcome, TLoginForm::Outcome::Editing);
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(Access, ClosingTheLoginEndsTheProgram)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Парад"))});
    // A non-empty password makes the main window ask for the login before it shows.
    db->AccessPassword = QStringLiteral("x");
    whenModal<TLoginForm>([](TLoginForm &login) { login.close(); });
    openMainWindow();
    // Gives the closed login time to end the program: the window is not shown and the documents
    // are never opened.
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(db->myDocs.isOpen());
    EXPECT_FALSE(QFile::exists(db->iniPath())); // nothing was used, nothing stored
}

TEST_F(Access, ViewOnlySwitchesOffEveryWriteInTheMainWindowAndTheCard)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Парад"))});
    db->AccessPassword = QStringLiteral("x");
    whenModal<TLoginForm>([](TLoginForm &login) { login.btnOk->click(); }); // "Только просмотр" is preselected
    openMainWindow();
    ASSERT_TRUE(window->isVisible());
    EXPECT_TRUE(db->isViewOnly());
    // Each action that writes or replaces data is checked by name, so a failure reports which
    // action stayed on.
    for (QAction *a : {window->actNewItem, window->actNewFile, window->actNewScanner, window->actImport,
                       window->actSetup, window->actBackup, window->actRestore})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    for (QWidget *b : std::initializer_list<QWidget *>{window->btnNewDoc, window->btnNewFile, window->btnNewScanner})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    // Searching and browsing stay available in view-only mode.
    for (QAction *a : {window->actAdvSearch, window->actSelect, window->actOpis})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    // Nor does a call from elsewhere make a backup.
    dialogs.clear();
    // Called directly, bypassing the disabled action; it must open no dialog at all.
    actBackupExecute(*window);
    EXPECT_TRUE(dialogs.calls().isEmpty());

    // The list's context menu has no "Удалить", and the Delete key deletes nothing.
    window->PopupMenu1->popup(window->MainGrid->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_FALSE(window->miDelete->isVisible());
    EXPECT_FALSE(window->miDelete->isEnabled());
    window->PopupMenu1->close();
    window->MainGrid->setFocus();
    // Delete on the grid neither removes the row nor shows a question.
    QTest::keyClick(window->MainGrid, Qt::Key_Delete);
    EXPECT_EQ(db->myDocs.recordCount(), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());

    // The data module refuses changes that still reach it.
    EXPECT_TRUE(db->myDocs.isReadOnly());
    EXPECT_TRUE(db->myPhotos.isReadOnly());
    EXPECT_TRUE(db->myHistory.isReadOnly());
    // Editing a read-only dataset throws Error instead of starting an edit.
    EXPECT_THROW(db->myDocs.edit(), Error);

    // The card opens with "Закрыть" alone; its publications can be read, not changed.
    ASSERT_TRUE(card->isViewOnly());
    // Queued for card->exec()'s event loop; the Close button ends that loop.
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(card->btnOk->isVisible());
        EXPECT_FALSE(card->btnSameUnit->isVisible());
        EXPECT_FALSE(card->btnTopics->isVisible());
        EXPECT_TRUE(card->edTopics->isReadOnly());
        EXPECT_FALSE(card->tshImage->isEnabled());
        EXPECT_FALSE(card->btnNewPub->isEnabled());
        EXPECT_FALSE(card->btnDelPub->isEnabled());
        EXPECT_EQ(card->btnCancel->text(), QStringLiteral("Закрыть"));
        card->btnCancel->click();
    });
    card->exec();
    EXPECT_FALSE(card->isVisible());
}

TEST_F(Access, EditingLoginLeavesEverythingOn)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Парад"))}); // a row to delete
    db->AccessPassword = QStringLiteral("x");
    whenModal<TLoginForm>([](TLoginForm &login) {
        login.rbEditing->click();
        QTest::keyClicks(login.edPassword, QStringLiteral("x"));
        login.btnOk->click();
    });
    openMainWindow();
    ASSERT_TRUE(window->isVisible());
    EXPECT_FALSE(db->isViewOnly());
    EXPECT_TRUE(window->actNewItem->isEnabled());
    EXPECT_TRUE(window->actSetup->isEnabled());
    // The delete item is enabled in editing mode, though the menu itself is not shown here.
    EXPECT_TRUE(window->miDelete->isEnabled());
    EXPECT_FALSE(card->isViewOnly());
}

TEST_F(Access, ViewOnlyIsShownAndTheMenuSwitchesToEditingAfterThePassword)
{
    sample::insertDocuments(db->MyServer, {doc("1", "1", "1", 1, QStringLiteral("Парад"))});
    // A hashed password with the preselected view-only answer starts the program view-only.
    db->AccessPassword = admin::hashPassword(QStringLiteral("Ключ"));
    whenModal<TLoginForm>([](TLoginForm &login) { login.btnOk->click(); });
    openMainWindow();
    ASSERT_TRUE(db->isViewOnly());
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" — Только просмотр")))
        << window->windowTitle().toStdString();
    // The view-only mark in the status bar is found by its object name.
    auto *mark = window->sbStatus->findChild<QLabel *>(QStringLiteral("sbViewOnly"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->text(), QStringLiteral("Только просмотр"));
    EXPECT_TRUE(window->actEditMode->isVisible());
    EXPECT_TRUE(window->findChild<QMenu *>(QStringLiteral("mnuSetup"))->actions().contains(window->actEditMode));
    // Moving in the navigator writes the caption anew: the mark stays.
    window->tvNavTree->setFocus();
    QTest::keyClick(window->tvNavTree, Qt::Key_Down);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" — Только просмотр")));

    // A wrong password, then the close box: still view-only.
    whenModal<TLoginForm>([this](TLoginForm &login) {
        // Opened from the menu, the login already has editing chosen and the password field
        // focused.
        EXPECT_TRUE(login.rbEditing->isChecked());
        EXPECT_TRUE(login.edPassword->isVisible());
        EXPECT_TRUE(login.edPassword->hasFocus());
        typeText(login.edPassword, QStringLiteral("ключ"));
        QTest::keyClick(login.edPassword, Qt::Key_Return);
        EXPECT_TRUE(login.isVisible());
        // Closing after a refused password leaves view-only in place.
        login.close();
    });
    // trigger runs the login modally, so the watch armed above answers it within this call.
    window->actEditMode->trigger();
    EXPECT_TRUE(db->isViewOnly());
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Неверный пароль, повторите ввод"));
    EXPECT_FALSE(window->actNewItem->isEnabled());

    // The right one: editing, without a restart.
    whenModal<TLoginForm>([](TLoginForm &login) {
        // The field already has focus, so typing and Return reach it without choosing editing
        // first.
        typeText(login.edPassword, QStringLiteral("Ключ"));
        QTest::keyClick(login.edPassword, Qt::Key_Return);
    });
    window->actEditMode->trigger();
    EXPECT_FALSE(db->isViewOnly());
    EXPECT_FALSE(window->windowTitle().contains(QStringLiteral("Только просмотр")));
    EXPECT_FALSE(mark->isVisible());
    EXPECT_FALSE(window->actEditMode->isVisible());
    // actCatalogues is checked too, now that editing is on.
    for (QAction *a : {window->actNewItem, window->actNewFile, window->actNewScanner, window->actImport,
                       window->actSetup, window->actBackup, window->actRestore, window->actCatalogues})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(window->btnNewDoc->isEnabled());
    EXPECT_FALSE(db->myDocs.isReadOnly());
    EXPECT_FALSE(db->myPhotos.isReadOnly());
    EXPECT_FALSE(db->myHistory.isReadOnly());
    EXPECT_FALSE(card->isViewOnly());
    // The context menu shows its delete item again.
    window->PopupMenu1->popup(window->MainGrid->mapToGlobal(QPoint(10, 10)));
    QApplication::processEvents();
    EXPECT_TRUE(window->miDelete->isVisible());
    EXPECT_TRUE(window->miDelete->isEnabled());
    window->PopupMenu1->close();
}
