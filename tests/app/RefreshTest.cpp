/*
 * A second connection writes to the database behind an open main window: the window's dataset
 * keeps its two rows until F5 in the grid, which must bring in the new row and the changed caption
 * while keeping the same current record.
 */
#include "TestEnv.h"
#include "ScriptedDialogs.h"

#include "app/MainFrm.h"
#include "store/DBMod.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

// F5 re-reads the list as another workstation left it, on the same document.
TEST(MainWindowRefresh, F5ShowsOtherWorkstationsDocumentsAndKeepsTheCurrentOne)
{
    auto db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("refresh")));
    QFile::remove(db->iniPath());
    ScriptedDialogs dialogs;
    // This connection stands for the other workstation; its inserts and updates do not go through
    // db->myDocs.
    auto other = testenv::connect(db->MyServer.params().database);
    const auto add = [&](const QString &fnum, const QString &caption) {
        // fond_id is the fond number as an integer, so "3" gives 3.
        other->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, list, fond_id, date_func) "
                                      "VALUES (:c, :f, '1', '1', 1, :k, 'N')"),
                       {{QStringLiteral("c"), caption}, {QStringLiteral("f"), fnum}, {QStringLiteral("k"), fnum.toInt()}});
    };
    add(QStringLiteral("1"), QStringLiteral("Первый"));
    add(QStringLiteral("3"), QStringLiteral("Третий"));

    {
        TMainFrm window;
        window.setDataModule(*db);
        window.show();
        QApplication::processEvents();
        store::Dataset &docs = db->myDocs;
        ASSERT_EQ(docs.recordCount(), 2);
        // The id of the last row, not its position, is remembered, so the check after F5 holds
        // wherever the new row lands.
        docs.last();
        const QVariant current = docs.value(QStringLiteral("id"));

        add(QStringLiteral("2"), QStringLiteral("Второй, с другого рабочего места"));
        other->execute(QStringLiteral("UPDATE documents SET caption = 'Третий (исправлен)' WHERE fnum = '3'"));
        // Nothing re-reads yet: the count stays 2 until F5.
        EXPECT_EQ(docs.recordCount(), 2);

        window.MainGrid->setFocus();
        QTest::keyClick(window.MainGrid, Qt::Key_F5);
        EXPECT_EQ(docs.recordCount(), 3);
        EXPECT_EQ(docs.value(QStringLiteral("id")), current);
        EXPECT_EQ(docs.value(QStringLiteral("caption")).toString(), QStringLiteral("Третий (исправлен)"));
    }
    // Removed after the window's scope ends, so no layout file is left behind.
    QFile::remove(db->iniPath());
}
