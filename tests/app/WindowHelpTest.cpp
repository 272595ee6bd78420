// F1 in each window of the second day's work opens the page of that window.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/forms/CataloguesFrm.h"
#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "intake/forms/ImportForm.h"
#include "publish/forms/GalleryForm.h"
#include "store/DBMod.h"
#include "store/JobControl.h"
#include "ui/Help.h"
#include "ui/ProgressFrm.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Fixture for the F1 tests: a fresh data module per test, plus scripted dialogs whose messages the
// tests inspect.
class WindowHelp : public ::testing::Test
{
protected:
    void SetUp() override { db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("whelp"))); }
    // db is reset here while dialogs still exists. Left to member order, dialogs would be
    // destroyed first, since it is declared after db.
    void TearDown() override { db.reset(); }
    // F1 where the focus is; the title of the help window that belongs to `window`.
    static QString helpTitleAfterF1(QWidget *window)
    {
        // The key goes to the focused widget as a real press would, or to the window if nothing
        // has focus.
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, Qt::Key_F1);
        QApplication::processEvents();
        // The help window is looked for among the window's own children, so help opened for
        // another window does not count. Without one, a placeholder title makes the comparison
        // fail readably.
        auto *help = window->findChild<THelpFrm *>();
        return help ? help->windowTitle() : QStringLiteral("(нет окна справки)");
    }
    std::unique_ptr<TDBMod> db;
    ScriptedDialogs dialogs;
};

TEST_F(WindowHelp, F1OpensThePageOfTheWindow)
{
    // Each case builds one dialog from the data module and names the title its help window must
    // have; the settings and login forms share one page.
    const struct
    {
        std::function<std::unique_ptr<QDialog>(TDBMod &)> make;
        const char *title;
    } cases[] = {
        {[](TDBMod &db) { return std::make_unique<TImportForm>(nullptr, &db); }, "Тальвира — Импорт из папки"},
        {[](TDBMod &db) {
             auto f = std::make_unique<TSetupForm>();
             f->setDataModule(db);
             return std::unique_ptr<QDialog>(std::move(f));
         },
         "Тальвира — Параметры и пароль"},
        {[](TDBMod &db) {
             auto f = std::make_unique<TLoginForm>();
             f->setDataModule(db);
             return std::unique_ptr<QDialog>(std::move(f));
         },
         "Тальвира — Параметры и пароль"},
        {[](TDBMod &db) { return std::make_unique<TCataloguesFrm>(db.MyServer, db.ProgramDir); },
         "Тальвира — Каталоги: переход к прежнему и удаление"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        std::unique_ptr<QDialog> window = c.make(*db);
        window->show();
        // F1 is sent only once the dialog is active, so the key goes to it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        EXPECT_EQ(helpTitleAfterF1(window.get()), QString::fromUtf8(c.title));
    }
    // None of the four windows may have raised a message.
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(WindowHelp, F1InTheExhibitionWizardWhileItIsModal)
{
    // One document is inserted and the documents dataset opened before the wizard is run over it.
    db->MyServer.execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, side, "
                                        "date_func) VALUES ('1', '1', '1', 1, 'Парад', 3, 1, 'N')"));
    db->myDocs.open();
    QString title;
    // RunExhibitionWizard blocks in the wizard's own loop, so the check is queued to run inside
    // it. Rejecting the wizard lets the call return.
    QTimer::singleShot(0, [&] {
        QWidget *wizard = QApplication::activeModalWidget();
        if (!wizard)
            return;
        QTest::qWaitForWindowActive(wizard);
        title = helpTitleAfterF1(wizard);
        qobject_cast<QDialog *>(wizard)->reject();
    });
    publish::RunExhibitionWizard(nullptr, *db, db->myDocs);
    EXPECT_EQ(title, QStringLiteral("Тальвира — Выставка для сайта"));
}

TEST_F(WindowHelp, F1InTheProgressWindowWhileTheJobRunsAndTheJobGoesOn)
{
    TProgressFrm progress(db->ProgramDir);
    QString title;
    bool stoppedAfterHelp = false;
    // The timer fires inside the event loop that runInSlices keeps during the job. An ASSERT here
    // only leaves the lambda, so stoppedAfterHelp stays false and the test fails.
    QTimer::singleShot(50, [&] {
        ASSERT_EQ(QApplication::activeModalWidget(), &progress);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
        title = helpTitleAfterF1(&progress);
        // Esc closes the help; the progress window has the keyboard again and Esc stops the job.
        auto *help = progress.findChild<THelpFrm *>();
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(help));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_FALSE(help->isVisible());
        progress.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&progress));
        // After the help closes, focus must be back on the stop button for Esc to reach it.
        ASSERT_EQ(QApplication::focusWidget(), progress.btnStop);
        QTest::keyClick(progress.btnStop, Qt::Key_Escape);
        stoppedAfterHelp = true;
    });
    // 20000 steps of 1 ms keep the job running for about 20 seconds, far past the 50 ms timer, so
    // Esc stops it and runInSlices returns false.
    const bool finished = progress.runInSlices(QStringLiteral("Работа"), QStringLiteral("Идёт работа"),
                                               [](store::JobControl &job) {
                                                   job.setTotal(20000);
                                                   for (qint64 i = 0; i < 20000; ++i) {
                                                       job.advance(i);
                                                       QThread::msleep(1);
                                                   }
                                               });
    EXPECT_FALSE(finished);
    EXPECT_TRUE(stoppedAfterHelp);
    EXPECT_EQ(title, QStringLiteral("Тальвира — Ход выполнения и остановка долгих работ"));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

} // namespace
