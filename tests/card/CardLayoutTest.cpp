// The card's texts at the smallest and the largest font: nothing cut, nothing run together,
// and the topography's boxes equally wide.
#include "CardFixture.h"
#include "TextFit.h"

#include "card/PublicationColumns.h"
#include "card/forms/PageControl.h"
#include "store/Layout.h"
#include "ui/NumberEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>

namespace {

class CardLayout : public CardFixture, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override
    {
        // Emplaced before CardFixture::SetUp so the fixture's setup, including the documents it
        // opens, already runs under the parameter's size.
        font.emplace(GetParam());
        CardFixture::SetUp();
        // The exact date 9.5.1945 fills the date fields, so their texts take part in the fit
        // checks.
        addDocument(QStringLiteral("Р-12345"), QStringLiteral("2"), QStringLiteral("3"), 4, QStringLiteral("Парад"),
                    QStringLiteral("date_func = '=', day = 9, month = 5, year = 1945"));
        openDocs();
        // The list's font commands give the pages the same size.
        QFont pages = card->PageControl1->font();
        pages.setPointSize(GetParam());
        card->PageControl1->setFont(pages);
    }
    void TearDown() override
    {
        CardFixture::TearDown();
        // Reset only after the fixture is torn down, the reverse of SetUp's order, so the size
        // lasts while the card is taken apart.
        font.reset();
    }
    std::optional<ScopedFontSize> font;
};

} // namespace

TEST_P(CardLayout, EveryPageReadsWholeAndTheTopographyBoxesAreEquallyWide)
{
    showCard();
    // Each date mode is clicked in turn because each shows its own set of fields. The cut or
    // crowded texts are joined with newlines and compared with an empty string, so a failure
    // prints every offending text.
    for (QRadioButton *mode : {card->rbExact, card->rbInExact}) {
        mode->click();
        QApplication::processEvents();
        EXPECT_EQ(cutOrCrowdedTexts(*card).join(QLatin1Char(10)).toStdString(), "") << mode->text().toStdString();
    }
    for (QWidget *page : {card->tshDescription, card->tshImage, card->tshMore}) {
        card->PageControl1->setCurrentWidget(page);
        QApplication::processEvents();
        EXPECT_EQ(cutOrCrowdedTexts(*card).join(QLatin1Char(10)).toStdString(), "") << page->objectName().toStdString();
    }
    // The other boxes may differ from edBuilding by at most one pixel, which allows for rounding.
    const int building = card->edBuilding->width();
    for (QWidget *box : std::initializer_list<QWidget *>{card->edStorage, card->edStellage, card->edLocker,
                                                         card->edShelf, card->edBox})
        EXPECT_NEAR(box->width(), building, 1) << box->objectName().toStdString();
    // The publication dates are whole too.
    ASSERT_EQ(card->PageControl1->currentWidget(), card->tshMore);
    // The first history column must be wider than a full date measured in the grid's own font.
    EXPECT_GT(card->grHistory->columnWidth(0), card->grHistory->fontMetrics().horizontalAdvance(QStringLiteral("09.05.1945")));
    // Both rectangles are put at the origin, so only the sizes are compared: the card must fit
    // within the screen's available area, wherever it stands.
    EXPECT_TRUE(QRect(QPoint(), card->screen()->availableGeometry().size()).contains(QRect(QPoint(), card->size())));
}

TEST(PublicationColumnsAtLargeFonts, DateKeepsItsLeastWidth)
{
    // A least date width of 110 lifts the date column from its usual 90 to 110, and the third
    // column gives up the 20 pixels (188 to 168), so the total stays 398. At 706 the total is
    // again kept: 110 + 232 + 364.
    EXPECT_EQ(card::publicationColumnWidths(398, 110), (std::array<int, 3>{110, 120, 168}));
    EXPECT_EQ(card::publicationColumnWidths(706, 110), (std::array<int, 3>{110, 232, 364}));
    // A least width of 40 is below the designed date width, so the result equals the one-argument
    // call.
    EXPECT_EQ(card::publicationColumnWidths(398, 40), card::publicationColumnWidths(398)); // small fonts: as designed
}

INSTANTIATE_TEST_SUITE_P(Fonts, CardLayout, ::testing::Values(layout::kMinFontSize, layout::kMaxFontSize));
