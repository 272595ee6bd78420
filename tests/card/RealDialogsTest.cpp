// The program's own dialogs answered as a person answers them: Qt's input box and message box
// behind the dialogs interface, opened for real.
#include "ui/Dialogs.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Runs answer on the dialog the next modal loop shows.
template <typename D>
void whenShown(std::function<void(D &)> answer)
{
    // A zero-delay timer fires only once an event loop runs, and the next loop is the one the
    // dialog's own exec starts, so the answer runs while the dialog is up and the call under test
    // is still blocked.
    QTimer::singleShot(0, [answer] {
        // activeModalWidget is the topmost modal window, here the dialog just opened; the cast
        // gives null if that window has another type.
        auto *dialog = qobject_cast<D *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
}

TEST(RealDialogs, CancelledInputBoxGivesThePresetBack)
{
    QtDialogs dialogs;
    whenShown<QInputDialog>([](QInputDialog &d) {
        d.findChild<QLineEdit *>()->setText(QStringLiteral("Что-то другое"));
        // Escape rejects the box, so the text typed above is dropped and the call returns its
        // preset.
        QTest::keyClick(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Название для рубрики"), QStringLiteral("Введите название рубрики"),
                               QStringLiteral("Новая рубрика")),
              QStringLiteral("Новая рубрика"));

    whenShown<QInputDialog>([](QInputDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Название для рубрики"));
        EXPECT_EQ(d.labelText(), QStringLiteral("Введите название рубрики"));
        QLineEdit *edit = d.findChild<QLineEdit *>();
        // Selecting the preset first makes the typed letters replace it rather than join it.
        edit->selectAll();
        // The line edit inserts each event's text, so one printable key code carries every
        // Cyrillic letter.
        for (QChar ch : QStringLiteral("Парады"))
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_A, QString(ch), Qt::NoModifier);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("Название для рубрики"), QStringLiteral("Введите название рубрики"),
                               QStringLiteral("Новая рубрика")),
              QStringLiteral("Парады"));

    // Emptied and confirmed: an empty name is what was asked for.
    whenShown<QInputDialog>([](QInputDialog &d) {
        d.findChild<QLineEdit *>()->clear();
        // Pressing OK on an empty line returns an empty string, not the preset, which sets this
        // case apart from the cancel above.
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialogs.inputBox(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("Новая рубрика")), QString());
}

TEST(RealDialogs, MessageBoxGivesThePressedButtonAndEscapeTheEscapeButton)
{
    QtDialogs dialogs;
    whenShown<QMessageBox>([](QMessageBox &box) {
        EXPECT_EQ(box.text(), QStringLiteral("Удалить фотографию?"));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Подтверждение удаления"));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        // The No button ends the box, and confirm reads it as false.
        box.button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("Удалить фотографию?"), QStringLiteral("Подтверждение удаления"),
                                 Dialogs::Icon::Warning));
    whenShown<QMessageBox>([](QMessageBox &box) { box.button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(dialogs.confirm(QStringLiteral("?"), QStringLiteral("!"), Dialogs::Icon::Warning));
    // Escape chooses the box's escape button, which confirm reports as false; this call also
    // leaves out the icon argument.
    whenShown<QMessageBox>([](QMessageBox &box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.confirm(QStringLiteral("?"), QStringLiteral("!")));
}

} // namespace
