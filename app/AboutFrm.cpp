/*
 * Builds the about box: a picture painted in code, the product name in a larger bold font and a
 * version line, laid out in a fixed-size grid with a default OK button that accepts the dialog.
 * versionLine is also declared in the header, so other code can show the same text the box shows.
 */
#include "app/AboutFrm.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr const char *kVersion = TALVIRA_VERSION;
constexpr const char *kReleaseDate = "12.12.2026";

// A 128 x 128 picture: a photograph on a card.
QPixmap picture()
{
    // The picture is painted on every call rather than loaded, so the box needs no image file: a
    // framed rectangle, a filled circle inside it and a single letter centred below.
    QPixmap pixmap(128, 128);
    pixmap.fill(QColor(0xF2, 0xEB, 0xDC));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x6B, 0x4F, 0x2A), 3));
    p.setBrush(QColor(0xD9, 0xC9, 0xA8));
    p.drawRect(18, 24, 92, 72);
    p.setBrush(QColor(0x8A, 0x6D, 0x3B));
    p.drawEllipse(QPoint(64, 56), 16, 16);
    QFont f = p.font();
    f.setPointSize(16);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 96, 128, 30), Qt::AlignCenter, QStringLiteral("Т"));
    return pixmap;
}

} // namespace

QString versionLine()
{
    // Both parts are plain Latin-1 text, so QLatin1String is enough to turn them into the two
    // arguments.
    return QStringLiteral("Версия %1 от %2").arg(QLatin1String(kVersion), QLatin1String(kReleaseDate));
}

TAboutFrm::TAboutFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("О программе «Тальвира»"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto *frame = new QLabel;
    frame->setObjectName(QStringLiteral("imgLogo"));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    frame->setPixmap(picture());
    // The label is 4 pixels larger each way than the 128 x 128 picture, which leaves room for the
    // sunken panel frame around it.
    frame->setFixedSize(132, 132);
    frame->setAlignment(Qt::AlignCenter);

    auto *product = new QLabel(QStringLiteral("Тальвира"));
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont bold = product->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    product->setFont(bold);
    auto *version = new QLabel(versionLine());
    version->setObjectName(QStringLiteral("lblVersion"));

    auto *ok = new QPushButton(QStringLiteral("ОК"));
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout(this);
    // The picture spans rows 0 to 2 of column 0, so row 2 stays empty below the version; the
    // button in row 3 spans both columns.
    grid->addWidget(frame, 0, 0, 3, 1);
    grid->addWidget(product, 0, 1);
    grid->addWidget(version, 1, 1);
    grid->addWidget(ok, 3, 0, 1, 2, Qt::AlignCenter);
    // SetFixedSize fixes the dialog at its layout's size hint, in keeping with the fixed-size
    // window hint above.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}
