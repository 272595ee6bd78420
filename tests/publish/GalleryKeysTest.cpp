// The exhibition wizard by keys alone, as the walk of a working day went through it: Alt+Д to the
// last page, its check box by its own letter, Alt+С creates; every page's texts whole.
#include "AltLetter.h"
#include "ScriptedDialogs.h"

#include "publish/forms/GalleryForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A button pressed by its letter shows the press for a moment before it acts.
void altLetter(QChar letter) { testkeys::altLetter(letter, 300); }

TEST(GalleryKeys, AltLettersWalkToTheLastPageWhereTheCheckBoxAndCreateHaveLettersOfTheirOwn)
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    TGalleryForm wizard;
    wizard.show();
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    wizard.edFolder->setFocus();
    wizard.edFolder->selectAll();
    QTest::keyClicks(wizard.edFolder, dir.path() + QStringLiteral("/exhibition"));

    altLetter(u'Д');
    altLetter(u'Д');
    ASSERT_EQ(wizard.PageIndex, 2);
    // The check box's words fit in the window.
    EXPECT_GE(wizard.chbSingle->width(), wizard.chbSingle->sizeHint().width());

    const bool single = wizard.chbSingle->isChecked();
    altLetter(u'К');
    EXPECT_NE(wizard.chbSingle->isChecked(), single) << "Alt+К does not press «Отдельная страница ...»";
    altLetter(u'С');
    EXPECT_EQ(wizard.result(), QDialog::Accepted) << "Alt+С does not press «Создать»";
    EXPECT_FALSE(wizard.isVisible());
}

} // namespace
