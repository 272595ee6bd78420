// The main window's menus by keyboard alone: F10, Alt and the underlined letter, and the letters
// of every menu's items.
#include "MainWindowFixture.h"
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "app/MainFrm.h"
#include "app/Navigator.h"
#include "store/DBMod.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

QString visible(const QString &text)
{
    QString out = text;
    return out.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

class MenuKeys : public apptest::MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        open();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        MainWindowTest::TearDown();
    }
    QMenu *menu(const char *name) const { return window->findChild<QMenu *>(QLatin1String(name)); }
    // Esc as the user presses it: the menu closes, then the menu bar lets go of the keyboard.
    void closeMenus()
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_Escape);
        if (window->menuBar()->hasFocus())
            QTest::keyClick(window->menuBar(), Qt::Key_Escape);
        // The offscreen platform may leave the closed menu as the active window; a desktop gives
        // the activation back to the main window.
        for (int i = 0; i < 50 && QApplication::activeWindow() != window.get(); ++i) {
            window->activateWindow();
            QTest::qWait(10);
        }
        ASSERT_EQ(QApplication::activeWindow(), window.get());
        ASSERT_EQ(window->menuBar()->activeAction(), nullptr);
    }
    // The menu that is open now, after the events the key set going.
    static QWidget *openPopup()
    {
        for (int i = 0; i < 20 && !QApplication::activePopupWidget(); ++i)
            QTest::qWait(10);
        return QApplication::activePopupWidget();
    }
    // A key as a Russian keyboard sends it: the Cyrillic capital's code, the small letter's text.
    static void cyrillicKey(QWidget *target, QChar letter, Qt::KeyboardModifiers modifiers)
    {
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key(letter.toUpper().unicode()), QString(letter.toLower()),
                            modifiers);
    }
};

TEST_F(MenuKeys, F10OpensTheFirstMenu)
{
    QTest::keyClick(window->MainGrid, Qt::Key_F10);
    EXPECT_EQ(openPopup(), menu("mnuCatalogue"));
}

TEST_F(MenuKeys, AltAndTheLetterOpenEachMenuAndALetterRunsItsItem)
{
    const struct
    {
        QChar letter;
        const char *menu;
    } cases[] = {{u'К', "mnuCatalogue"}, {u'В', "mnuView"}, {u'Н', "mnuSetup"}, {u'П', "mnuHelp"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.menu);
        cyrillicKey(window->MainGrid, c.letter, Qt::AltModifier);
        EXPECT_EQ(openPopup(), menu(c.menu));
        closeMenus();
    }

    // In the open "Вид" menu, "Ш" is nobody's letter and "м" runs "Шрифт меньше".
    const int before = window->MainGrid->font().pointSize();
    cyrillicKey(window->MainGrid, u'В', Qt::AltModifier);
    QWidget *view = openPopup();
    ASSERT_EQ(view, menu("mnuView"));
    cyrillicKey(view, u'м', Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(window->MainGrid->font().pointSize(), before - 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(MenuKeys, MenusKeepTheirTextsAndNoTwoItemsShareALetter)
{
    QStringList titles;
    for (QAction *a : window->menuBar()->actions())
        if (a->isVisible())
            titles << visible(a->text());
    EXPECT_EQ(titles, (QStringList{"Каталог", "Вид", "Настройка", "Помощь"}));
    EXPECT_EQ(visible(window->actNewItem->text()), QStringLiteral("Новый фотодокумент ..."));
    EXPECT_EQ(visible(window->actClose->text()), QStringLiteral("Выход"));

    QList<QWidget *> menus{window->menuBar(), window->PopupMenu1};
    for (QAction *a : window->menuBar()->actions())
        if (a->menu() && a->isVisible())
            menus << a->menu();
    menus << window->actDetails->menu();
    for (QWidget *m : menus) {
        SCOPED_TRACE(m->objectName().toStdString());
        QList<QKeySequence> letters;
        for (QAction *a : m->actions()) {
            if (a->isSeparator() || (m == window->menuBar() && !a->isVisible()))
                continue;
            const QKeySequence key = QKeySequence::mnemonic(a->text());
            EXPECT_FALSE(key.isEmpty()) << a->text().toStdString();
            EXPECT_FALSE(letters.contains(key)) << a->text().toStdString();
            letters << key;
        }
    }
}

TEST_F(MenuKeys, ShiftF10OpensTheContextMenuOfTheListAndOfTheNavigator)
{
    // A list longer than the window, its current row at the top: far from the list's middle.
    for (int sheet = 1; sheet <= 40; ++sheet)
        db->MyServer.executeBound(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, "
                                                 "side, date_func) VALUES ('1', '1', '1', ?, 'Снимок', 3, 1, 'N')"),
                                  {sheet});
    window->actRefresh->trigger(); // rows written behind the list's back show after F5
    window->navigator().N4Click();
    window->MainGrid->setFocus();
    window->MainGrid->setCurrentIndex(window->MainGrid->model()->index(0, 1));
    ASSERT_TRUE(window->MainGrid->currentIndex().isValid());
    QTest::keyClick(window->MainGrid, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(openPopup(), window->PopupMenu1);
    // At the current row, as the Menu key puts it.
    const QRect row = window->MainGrid->visualRect(window->MainGrid->currentIndex());
    const QPoint rowOnScreen = window->MainGrid->viewport()->mapToGlobal(row.center());
    EXPECT_LT(std::abs(window->PopupMenu1->pos().y() - rowOnScreen.y()), row.height() * 2);
    EXPECT_EQ(window->menuBar()->activeAction(), nullptr) << "Shift+F10 is not F10";
    closeMenus();

    // The current row scrolled out of sight: the menu stays inside the list, not above it.
    window->MainGrid->scrollToBottom();
    QApplication::processEvents();
    const QRect shown = window->MainGrid->viewport()->rect();
    ASSERT_FALSE(window->MainGrid->visualRect(window->MainGrid->currentIndex()).intersects(shown));
    const QRect listOnScreen(window->MainGrid->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    for (int i = 0; i < 50 && QApplication::focusWidget() != window->MainGrid; ++i) {
        window->activateWindow(); // the offscreen platform may hand the activation to the closed menu
        window->MainGrid->setFocus();
        QTest::qWait(10);
    }
    ASSERT_EQ(QApplication::focusWidget(), window->MainGrid);
    QTest::keyClick(window->MainGrid, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(openPopup(), window->PopupMenu1);
    EXPECT_TRUE(listOnScreen.contains(window->PopupMenu1->pos()))
        << window->PopupMenu1->pos().y() << " outside " << listOnScreen.top() << ".." << listOnScreen.bottom();
    closeMenus();
    window->MainGrid->scrollTo(window->MainGrid->currentIndex());

    // The Menu key: the desktop sends a keyboard menu event; it opens at the current row as well.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, window->MainGrid->rect().center(),
                              window->MainGrid->mapToGlobal(window->MainGrid->rect().center()));
    QApplication::sendEvent(window->MainGrid, &menuKey);
    ASSERT_EQ(openPopup(), window->PopupMenu1);
    EXPECT_LT(std::abs(window->PopupMenu1->pos().y() - rowOnScreen.y()), row.height() * 2);
    closeMenus();

    window->tvNavTree->setFocus();
    QTest::keyClick(window->tvNavTree, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(openPopup(), window->pmNavigator);
    // "Показать полный список" by its letter.
    cyrillicKey(window->pmNavigator, u'П', Qt::NoModifier);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    closeMenus();
}

} // namespace
