// What the main window shows when the card closes: the picture the card stored, and the new
// document as the current row of the list.
#include "CardFixture.h"

#include "app/CardCommands.h"
#include "app/MainFrm.h"
#include "card/forms/PageControl.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

class CardReturn : public CardWithMainWindow
{
protected:
    QString picturePath()
    {
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        image.save(path);
        return path;
    }
    bool mainShowsPicture() const { return main->imgPreview->isVisible() && !main->imgPreview->pixmap().isNull(); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CardReturn, PictureStoredInTheCardShowsInTheMainWindowAfterOk)
{
    ASSERT_FALSE(mainShowsPicture());
    const QString file = picturePath();
    whenCardShows([this, file] {
        ASSERT_TRUE(card->PageControl1->requestPage(card->PageControl1->indexOf(card->tshImage)));
        dialogs.answerFile(file);
        card->btnOpenPic->click();
    });
    main->OpenCard();
    ASSERT_EQ(card->result(), QDialog::Accepted);
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 1);
    EXPECT_TRUE(mainShowsPicture());

    // Deleted in the card: the main window's panel says "Нет фотографии" again.
    whenCardShows([this] {
        ASSERT_TRUE(card->PageControl1->requestPage(card->PageControl1->indexOf(card->tshImage)));
        dialogs.answerButton(QMessageBox::Yes);
        card->btnDel->click();
    });
    main->OpenCard();
    EXPECT_FALSE(mainShowsPicture());
    EXPECT_TRUE(main->pnImage->isVisible());
}

TEST_F(CardReturn, NewDocumentIsTheCurrentRowOfItsUnitAfterItIsSaved)
{
    // The new document continues the unit of the only one, whose node is already chosen, and
    // again after another unit is chosen in the card: either way the list's row is the new one.
    for (const QString &unit : {QStringLiteral("3"), QStringLiteral("8")}) {
        whenCardShows([this, unit] {
            card->edUnit->setText(unit);
            card->edTitle->setPlainText(QStringLiteral("Митинг ") + unit);
        });
        main->actNewItem->trigger();
        ASSERT_EQ(card->result(), QDialog::Accepted);
        EXPECT_EQ(db->myDocs.value(QStringLiteral("caption")).toString(), QStringLiteral("Митинг ") + unit);
        const QModelIndex row = main->MainGrid->currentIndex();
        ASSERT_TRUE(row.isValid());
        EXPECT_EQ(row.row(), db->myDocs.recNo());
        EXPECT_EQ(main->MainGrid->model()->index(row.row(), 4).data().toString(), QStringLiteral("Митинг ") + unit);
    }
}
