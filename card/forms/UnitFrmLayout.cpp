// The card's pages and its bottom row, built in code.
#include "card/forms/UnitFrm.h"

#include "ui/ErrorDisplay.h"
#include "ui/Icons.h"
#include "ui/NumberEdit.h"
#include "ui/TextLimit.h"
#include "card/PublicationColumns.h"
#include "card/forms/PageControl.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

template <typename W>
W *named(W *widget, const char *name)
{
    // Setting the object name and handing back the same pointer lets each widget be created, named
    // and stored in one expression.
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Makes a label for the buddy so its Alt shortcut moves focus there. The buddy's accessible name
// is the text without its '&', so "Опи&сь" gives "Опись". The label's object name is set only when
// a name is passed.
QLabel *labelFor(QWidget *buddy, const QString &text, const char *name = nullptr)
{
    auto *label = new QLabel(text);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    // The underlined letter marks the key (Alt and the letter), not a part of the name read out.
    buddy->setAccessibleName(QString(text).remove(u'&'));
    return label;
}

// The title edit: Enter does not start a new line (a title is one paragraph), and the edit
// stays three lines high whatever font the list's font commands give it.
class SingleParagraphFilter final : public QObject
{
public:
    using QObject::QObject;
    // The height is three line spacings, plus the document margin on both sides rounded up, plus
    // the frame on both sides, plus 2. For example, spacing 16, margin 4 and frame 1 give 48 + 8 +
    // 2 + 2 = 60 pixels.
    static void fitThreeLines(QPlainTextEdit *edit)
    {
        const int margins = int(std::ceil(2 * edit->document()->documentMargin())) + 2 * edit->frameWidth();
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 3 + margins + 2);
    }
    // A FontChange refits the height to the new font. Return and Enter are swallowed by returning
    // true, so the edit never receives them, whatever the modifiers. Every other event goes on as
    // usual.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FontChange) {
            if (auto *edit = qobject_cast<QPlainTextEdit *>(watched))
                fitThreeLines(edit);
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The picture of the image page; a double click opens the viewer.
class PhotoLabel final : public QLabel
{
public:
    // An empty function leaves a double click doing nothing.
    std::function<void()> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent *) override
    {
        if (doubleClicked)
            doubleClicked();
    }
};

// Publication dates are typed as dd.mm.yyyy in a plain edit; an empty text clears the date.
class DateTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Ten characters is exactly the length of dd.mm.yyyy.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        auto *edit = new QLineEdit(parent);
        edit->setMaxLength(10);
        return edit;
    }
    // A null date opens the editor empty, not on a formatted default date.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        static_cast<QLineEdit *>(editor)->setText(v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy")));
    }
    // The trimmed text is compared with the old date in the same format the editor showed. Leaving
    // a cell unchanged therefore never calls setData. An empty text is sent as a null QVariant to
    // clear the date. Any other text goes to the model as it was typed, and the model's setData
    // does the reading. The call runs through guarded, like the form's other handlers.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text().trimmed();
        const QVariant old = index.data(Qt::EditRole);
        if (text == (old.isNull() ? QString() : old.toDate().toString(QStringLiteral("dd.MM.yyyy"))))
            return;
        guarded([&] { model->setData(index, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole); })();
    }
};

// A text cell that cannot be typed past its column's length.
class LimitedTextDelegate final : public QStyledItemDelegate
{
public:
    LimitedTextDelegate(int maxLength, QObject *parent) : QStyledItemDelegate(parent), m_maxLength(maxLength) {}
    // The length limit is applied only when the default editor is a QLineEdit. Any other editor is
    // returned untouched.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setMaxLength(m_maxLength);
        return editor;
    }

private:
    int m_maxLength;
};

} // namespace

// Builds the general page and stores each field in its member for the form's other methods. The
// page is returned without a parent for the caller to place. It carries a "HelpContext" dynamic
// property of 1121.
QWidget *TUnitFrm::createGeneralPage()
{
    auto *page = named(new QWidget, "tshGeneral");
    page->setProperty("HelpContext", 1121);

    auto *general = named(new QGroupBox(QStringLiteral("Общая информация")), "gbGeneral");
    edFond = named(new QLineEdit, "edFond");
    edOpis = named(new QLineEdit, "edOpis");
    edUnit = named(new QLineEdit, "edUnit");
    edLists = named(new TNumberEdit, "edLists");
    // The list count is kept from 0 to 65535, typed without spin arrows.
    edLists->setRange(0, 65535);
    edLists->setButtonSymbols(QAbstractSpinBox::NoButtons);
    chbSide = named(new QCheckBox(QStringLiteral("О&борот")), "chbSide");
    edSubUnit = named(new QLineEdit, "edSubUnit");
    edTitle = named(new QPlainTextEdit, "edTitle");
    edTitle->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edTitle->setTabChangesFocus(true);
    // The filter is parented to the title edit, so it goes away with it.
    edTitle->installEventFilter(new SingleParagraphFilter(edTitle));
    // A FontChange only comes with later font changes, so the height is fitted once here for the
    // current font.
    SingleParagraphFilter::fitThreeLines(edTitle);
    limitTextLength(edTitle, 1000);
    cbMediaType = named(new QComboBox, "cbMediaType");
    const QStringList media = {QStringLiteral("позитив цветной"), QStringLiteral("позитив ч/б"),
                               QStringLiteral("негатив цветной"), QStringLiteral("негатив ч/б"),
                               QStringLiteral("слайд цветной"),   QStringLiteral("слайд ч/б"),
                               QStringLiteral("фотоальбом"),      QStringLiteral("электронный носитель")};
    // Each medium carries i + 2 as its item data: "позитив цветной" has 2 and "электронный
    // носитель" has 9.
    for (int i = 0; i < media.size(); ++i)
        cbMediaType->addItem(media[i], i + 2);
    // Eight rows show all eight media at once, with no scrolling.
    cbMediaType->setMaxVisibleItems(8);
    edTopics = named(new QLineEdit, "edTopics");
    // The topics field is not typed into; it is changed through the button beside it, whose click
    // goes to edTopicsButtonClick.
    edTopics->setReadOnly(true);
    btnTopics = named(new QToolButton, "btnTopics");
    btnTopics->setText(QStringLiteral("..."));
    btnTopics->setFocusPolicy(Qt::StrongFocus);
    connect(btnTopics, &QToolButton::clicked, this, guarded([this] { edTopicsButtonClick(); }));

    lblFond = labelFor(edFond, QStringLiteral("&Фонд"), "lblFond");
    lblOpis = labelFor(edOpis, QStringLiteral("Опи&сь"), "lblOpis");
    lblUnit = labelFor(edUnit, QStringLiteral("Ед. &хр."), "lblUnit");
    lblTitle = labelFor(edTitle, QStringLiteral("&Заголовок фотодокумента"), "lblTitle");

    // Labels sit in row 0 over their fields in row 1, across columns 0 to 5. The side box stands
    // in column 4 with no label above it. The title label and edit span all six columns. The
    // medium takes columns 0–1 and the topics take 2–5.
    auto *g = new QGridLayout(general);
    g->setHorizontalSpacing(12);
    g->addWidget(lblFond, 0, 0);
    g->addWidget(lblOpis, 0, 1);
    g->addWidget(lblUnit, 0, 2);
    g->addWidget(labelFor(edLists, QStringLiteral("&Лист")), 0, 3);
    g->addWidget(edFond, 1, 0);
    g->addWidget(edOpis, 1, 1);
    g->addWidget(edUnit, 1, 2);
    g->addWidget(edLists, 1, 3);
    g->addWidget(chbSide, 1, 4);
    g->addWidget(labelFor(edSubUnit, QStringLiteral("Ед. &учёта")), 0, 5);
    g->addWidget(edSubUnit, 1, 5);
    g->addWidget(lblTitle, 2, 0, 1, 6);
    g->addWidget(edTitle, 3, 0, 1, 6);
    g->addWidget(labelFor(cbMediaType, QStringLiteral("&Вид носителя")), 4, 0, 1, 2);
    g->addWidget(cbMediaType, 5, 0, 1, 2);
    g->addWidget(labelFor(edTopics, QStringLiteral("&Тематика")), 4, 2, 1, 4);
    auto *topics = new QHBoxLayout;
    // Zero spacing puts the "..." button right against the topics edit.
    topics->setSpacing(0);
    topics->addWidget(edTopics, 1);
    topics->addWidget(btnTopics);
    g->addLayout(topics, 5, 2, 1, 4);

    auto *date = named(new QGroupBox(QStringLiteral("Дата")), "gbDate");
    rbExact = named(new QRadioButton(QStringLiteral("то&чная")), "rbExact");
    rbInExact = named(new QRadioButton(QStringLiteral("неточна&я")), "rbInExact");
    rbUnknown = named(new QRadioButton(QStringLiteral("не уст&ановлена")), "rbUnknown");
    edDay = named(new TNumberEdit, "edDay");
    // Each part is kept within its own range only: day 1–31, month 1–12, year 1–9999. Nothing here
    // checks a day against its month.
    edDay->setRange(1, 31);
    edMonth = named(new TNumberEdit, "edMonth");
    edMonth->setRange(1, 12);
    edYear = named(new TNumberEdit, "edYear");
    edYear->setRange(1, 9999);
    edCustomDate = named(new QLineEdit, "edCustomDate");
    // The free-text date has no label, so its accessible name is set directly.
    edCustomDate->setAccessibleName(QStringLiteral("Дата"));
    lblDay = labelFor(edDay, QStringLiteral("Д&ень"), "lblDay");
    lblMonth = labelFor(edMonth, QStringLiteral("&Месяц"), "lblMonth");
    lblYear = labelFor(edYear, QStringLiteral("&Год"), "lblYear");
    // All three modes share one handler, rbDateClick, which works out from the buttons which mode
    // is on.
    for (QRadioButton *rb : {rbExact, rbInExact, rbUnknown})
        connect(rb, &QRadioButton::clicked, this, guarded([this] { rbDateClick(); }));

    // The free-text date has a row of its own under the modes, as wide as the group: beside
    // "не установлена" it read as that mode's box.
    auto *d = new QGridLayout(date);
    // The modes fill column 0, rows 0 to 2. The day, month and year labels and edits sit in
    // columns 1 to 3 of rows 0 and 1. Column 4 takes the spare width, so the number edits stay
    // narrow.
    d->addWidget(rbExact, 0, 0);
    d->addWidget(rbInExact, 1, 0);
    d->addWidget(rbUnknown, 2, 0);
    d->addWidget(lblDay, 0, 1);
    d->addWidget(lblMonth, 0, 2);
    d->addWidget(lblYear, 0, 3);
    d->addWidget(edDay, 1, 1);
    d->addWidget(edMonth, 1, 2);
    d->addWidget(edYear, 1, 3);
    d->addWidget(edCustomDate, 3, 0, 1, 5);
    d->setColumnStretch(4, 1);
    d->setHorizontalSpacing(12); // "Месяц" and "Год" read as two words at every font

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(date);
    // The stretch keeps both groups at the top of a tall page.
    layout->addStretch();

    // The form itself watches the fond, opis and unit edits; its own eventFilter decides what
    // happens to their events.
    for (QLineEdit *edit : {edFond, edOpis, edUnit})
        edit->installEventFilter(this);
    return page;
}

// Builds the description page: a shooting group over a description group, which takes the spare
// height.
QWidget *TUnitFrm::createDescriptionPage()
{
    auto *page = named(new QWidget, "tshDescription");
    auto *shooting = named(new QGroupBox(QStringLiteral("Съёмка")), "gbShooting");
    edAuthor = named(new QLineEdit, "edAuthor");
    edLocation = named(new QLineEdit, "edLocation");
    edShotsCount = named(new TNumberEdit, "edShotsCount");
    // 2147483647 is the largest 32-bit int, so any non-negative int count fits.
    edShotsCount->setRange(0, 2147483647);
    auto *s = new QGridLayout(shooting);
    s->addWidget(labelFor(edAuthor, QStringLiteral("&Автор съемки")), 0, 0);
    s->addWidget(edAuthor, 1, 0);
    s->addWidget(labelFor(edLocation, QStringLiteral("&Место съемки")), 0, 1);
    s->addWidget(edLocation, 1, 1);
    s->addWidget(labelFor(edShotsCount, QStringLiteral("&Кол-во кадров")), 0, 2);
    s->addWidget(edShotsCount, 1, 2);

    auto *description = named(new QGroupBox(QStringLiteral("Описание")), "gbDescription");
    edAnnotation = named(new QPlainTextEdit, "edAnnotation");
    // The annotation is limited to 65535 characters; the title, by contrast, is limited to 1000.
    limitTextLength(edAnnotation, 65535);
    edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edNotes = named(new QLineEdit, "edNotes");
    auto *dl = new QVBoxLayout(description);
    dl->addWidget(labelFor(edAnnotation, QStringLiteral("Анно&тация")));
    dl->addWidget(edAnnotation, 1);
    dl->addWidget(labelFor(edNotes, QStringLiteral("П&римечание")));
    dl->addWidget(edNotes);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(shooting);
    layout->addWidget(description, 1);
    return page;
}

// Builds the image page: a row of flat tool buttons above a framed panel for the picture. The page
// carries a "HelpContext" of 1122.
QWidget *TUnitFrm::createImagePage()
{
    auto *page = named(new QWidget, "tshImage");
    page->setProperty("HelpContext", 1122);
    // Each image button uses one text as both tooltip and accessible name, an icon from the theme,
    // and takes focus by click and by Tab.
    auto button = [this](const char *name, const QString &hint, const char *icon) {
        auto *b = named(new QToolButton, name);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setIcon(ui::themeIcon(QLatin1String(icon)));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    btnOpenPic = button("btnOpenPic", QStringLiteral("Вставить фотографию из файла"), "document-open");
    btnScan = button("btnScan", QStringLiteral("Получить фотографию со сканера"), "scanner");
    btnCopy = button("btnCopy", QStringLiteral("Копировать"), "edit-copy");
    btnSave = button("btnSave", QStringLiteral("Сохранить в файл"), "document-save");
    btnPrint = button("btnPrint", QStringLiteral("Распечатать"), "document-print");
    btnDel = button("btnDel", QStringLiteral("Удалить"), "edit-delete");
    // Only "open" and "scan" start enabled; copy, save, print and delete stay off until something
    // enables them.
    for (QToolButton *b : {btnCopy, btnSave, btnPrint, btnDel})
        b->setEnabled(false);
    connect(btnOpenPic, &QToolButton::clicked, this, guarded([this] { btnOpenPicClick(); }));
    connect(btnScan, &QToolButton::clicked, this, guarded([this] { btnScanClick(); }));
    connect(btnCopy, &QToolButton::clicked, this, guarded([this] { btnCopyClick(); }));
    connect(btnSave, &QToolButton::clicked, this, guarded([this] { btnSaveClick(); }));
    connect(btnPrint, &QToolButton::clicked, this, guarded([this] { btnPrintClick(); }));
    connect(btnDel, &QToolButton::clicked, this, guarded([this] { btnDelClick(); }));

    pnPhoto = named(new QFrame, "pnPhoto");
    // pnPhoto was created as a QFrame just above, so the cast matches its real type.
    static_cast<QFrame *>(pnPhoto)->setFrameShape(QFrame::StyledPanel);
    lblNoPhoto = named(new QLabel(QStringLiteral("Нет фотографии")), "lblNoPhoto");
    lblNoPhoto->setAlignment(Qt::AlignCenter);
    auto *photo = new PhotoLabel;
    // The double-click hook is set on the PhotoLabel before it is kept as a plain QLabel pointer.
    photo->doubleClicked = guarded([this] { imgPhotoDblClick(); });
    imgPhoto = named(static_cast<QLabel *>(photo), "imgPhoto");
    imgPhoto->setAlignment(Qt::AlignCenter);
    // The picture starts hidden, so the "no photo" text shows.
    imgPhoto->hide();
    auto *p = new QGridLayout(pnPhoto);
    // Both widgets share cell (0, 0), so whichever is visible fills the panel.
    p->addWidget(lblNoPhoto, 0, 0);
    p->addWidget(imgPhoto, 0, 0);

    auto *buttons = new QHBoxLayout;
    for (QToolButton *b : {btnOpenPic, btnScan, btnCopy, btnSave, btnPrint, btnDel})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(pnPhoto, 1);
    return page;
}

// Builds the extra page: the storage place as a three-column grid, and the publications table with
// its buttons.
QWidget *TUnitFrm::createMorePage()
{
    auto *page = named(new QWidget, "tshMore");
    auto *topography = named(new QGroupBox(QStringLiteral("Топография")), "gbTopography");
    edBuilding = named(new QLineEdit, "edBuilding");
    edStorage = named(new QComboBox, "edStorage");
    // The storage list can be typed into, but with NoInsert typed text is never added to the list.
    edStorage->setEditable(true);
    edStorage->setInsertPolicy(QComboBox::NoInsert);
    edStorage->addItems({QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("2а"), QStringLiteral("2б"),
                         QStringLiteral("3"),  QStringLiteral("3а"), QStringLiteral("3б"), QStringLiteral("4"),
                         QStringLiteral("4а"), QStringLiteral("4б"), QStringLiteral("5"),  QStringLiteral("5а"),
                         QStringLiteral("5б"), QStringLiteral("6"),  QStringLiteral("6а"), QStringLiteral("6б"),
                         QStringLiteral("7"),  QStringLiteral("7а"), QStringLiteral("7б"), QStringLiteral("8"),
                         QStringLiteral("8а"), QStringLiteral("8б"), QStringLiteral("9"),  QStringLiteral("9а"),
                         QStringLiteral("9б")});
    // Index -1 starts the field empty rather than on "1".
    edStorage->setCurrentIndex(-1);
    edStellage = named(new TNumberEdit, "edStellage");
    edLocker = named(new TNumberEdit, "edLocker");
    edShelf = named(new TNumberEdit, "edShelf");
    edBox = named(new TNumberEdit, "edBox");
    for (TNumberEdit *e : {edStellage, edLocker, edShelf, edBox})
        e->setRange(0, 2147483647);
    // Two rows of three equal columns: every box as wide as its neighbours, and every label
    // whole with a gap to the next at the largest list font, without widening the card.
    auto *t = new QGridLayout(topography);
    const QList<QPair<QWidget *, QString>> cells = {
        {edBuilding, QStringLiteral("&Здание")},  {edStorage, QStringLiteral("&Хранилище")},
        {edStellage, QStringLiteral("&Стеллаж")}, {edLocker, QStringLiteral("&Шкаф")},
        {edShelf, QStringLiteral("По&лка")},      {edBox, QStringLiteral("&Коробка (связка)")}};
    constexpr int kColumns = 3;
    for (int i = 0; i < cells.size(); ++i) {
        // Each group of three cells takes two grid rows, labels above fields. For example, i = 4
        // (the shelf) gives row 2 for its label, row 3 for its field, and column 4 % 3 = 1.
        const int row = i / kColumns * 2;
        // With the horizontal policy Ignored, the columns set the width and the fields' own size
        // hints do not.
        cells[i].first->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        t->addWidget(labelFor(cells[i].first, cells[i].second), row, i % kColumns);
        t->addWidget(cells[i].first, row + 1, i % kColumns);
    }
    for (int c = 0; c < kColumns; ++c)
        t->setColumnStretch(c, 1);
    t->setHorizontalSpacing(12);
    // The form watches the topography group, and the grid is kept in m_topography so
    // equalTopographyColumns can run again later.
    topography->installEventFilter(this);
    m_topography = t;
    // Runs once now; it needs m_topography set and the labels already in the grid.
    equalTopographyColumns();

    auto *publications = named(new QGroupBox(QStringLiteral("Сведения о публикациях")), "gbPublications");
    // The publication buttons are fixed 24×24 icons. With autoDefault off, Enter does not press
    // them.
    auto small = [this](const char *name, const QString &accessible, const char *icon) {
        auto *b = named(new QPushButton, name);
        b->setIcon(ui::themeIcon(QLatin1String(icon)));
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        b->setFixedSize(24, 24);
        b->setAutoDefault(false);
        return b;
    };
    btnNewPub = small("btnNewPub", QStringLiteral("Добавить"), "list-add");
    btnDelPub = small("btnDelPub", QStringLiteral("Удалить"), "list-remove");
    btnApplyPub = small("btnApplyPub", QStringLiteral("Сохранить"), "document-save");
    connect(btnNewPub, &QPushButton::clicked, this, guarded([this] { btnNewPubClick(); }));
    connect(btnDelPub, &QPushButton::clicked, this, guarded([this] { btnDelPubClick(); }));
    connect(btnApplyPub, &QPushButton::clicked, this, guarded([this] { btnApplyPubClick(); }));
    grHistory = named(new QTableView, "grHistory");
    grHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    grHistory->setWordWrap(false);
    grHistory->setTextElideMode(Qt::ElideRight);
    // Fixed sections leave the column widths entirely to fitHistoryColumns.
    grHistory->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grHistory->horizontalHeader()->setStretchLastSection(false);
    // Column 0 holds the publication date, edited as text through DateTextDelegate.
    grHistory->setItemDelegateForColumn(0, new DateTextDelegate(grHistory));
    grHistory->setItemDelegateForColumn(1, new LimitedTextDelegate(255, grHistory)); // publication
    grHistory->setItemDelegateForColumn(2, new LimitedTextDelegate(255, grHistory)); // notes
    // The form watches the table's viewport, where the mouse events arrive, rather than the table
    // itself.
    grHistory->viewport()->installEventFilter(this);
    auto *pubButtons = new QHBoxLayout;
    pubButtons->addWidget(btnNewPub);
    pubButtons->addWidget(btnDelPub);
    pubButtons->addWidget(btnApplyPub);
    pubButtons->addStretch();
    auto *pl = new QVBoxLayout(publications);
    pl->addLayout(pubButtons);
    pl->addWidget(grHistory, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(topography);
    layout->addWidget(publications, 1);
    return page;
}

// Builds the bottom row: previous and next, "new record" with its copy-mode arrow, then OK and
// Cancel at the right.
QWidget *TUnitFrm::createBottomRow()
{
    auto *row = named(new QWidget, "pnBottom");
    // With autoDefault off, none of these buttons becomes the default that Enter presses.
    auto push = [](const char *name, const QString &text) {
        auto *b = named(new QPushButton(text), name);
        b->setAutoDefault(false);
        return b;
    };
    btnPrev = push("btnPrev", QStringLiteral("<=-"));
    btnPrev->setToolTip(QStringLiteral("Предыдущий документ"));
    btnPrev->setAccessibleName(QStringLiteral("Предыдущий документ"));
    btnNext = push("btnNext", QStringLiteral("-=>"));
    btnNext->setToolTip(QStringLiteral("Следующий документ"));
    btnNext->setAccessibleName(QStringLiteral("Следующий документ"));
    btnSameUnit = push("btnSameUnit", QStringLiteral("&Новая запись"));
    btnMenu = named(new QToolButton, "btnMenu");
    btnMenu->setArrowType(Qt::DownArrow);
    btnMenu->setAccessibleName(QStringLiteral("Способ копирования"));
    btnMenu->setFocusPolicy(Qt::StrongFocus);
    btnOk = push("btnOk", QStringLiteral("ОК"));
    btnCancel = push("btnCancel", QStringLiteral("Отмена"));

    // The copy-mode menu belongs to the form and is not attached to btnMenu here; the arrow's
    // click goes to btnMenuClick.
    pmNewDoc = named(new QMenu(this), "pmNewDoc");
    // The exclusive group keeps exactly one copy mode checked; "не копировать" is checked at the
    // start.
    auto *group = new QActionGroup(pmNewDoc);
    group->setExclusive(true);
    auto item = [&](const char *name, const QString &text) {
        QAction *a = pmNewDoc->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    pmiCopyBase = item("pmiCopyBase", QStringLiteral("&копировать Ф.О.Д."));
    pmiCopyAll = item("pmiCopyAll", QStringLiteral("копировать &всё"));
    pmiBlank = item("pmiBlank", QStringLiteral("&не копировать"));
    pmiBlank->setChecked(true);
    // The action differs on each trigger, so a guarded call is built around it each time and run
    // at once.
    connect(group, &QActionGroup::triggered, this, [this](QAction *a) { guarded([&] { pmNewDocItemClick(a); })(); });

    connect(btnPrev, &QPushButton::clicked, this, guarded([this] { btnPrevClick(); }));
    connect(btnNext, &QPushButton::clicked, this, guarded([this] { btnNextClick(); }));
    connect(btnSameUnit, &QPushButton::clicked, this, guarded([this] { btnSameUnitClick(); }));
    connect(btnMenu, &QToolButton::clicked, this, guarded([this] { btnMenuClick(); }));
    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));

    auto *layout = new QHBoxLayout(row);
    // The row adds no margins of its own.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btnPrev);
    layout->addWidget(btnNext);
    layout->addSpacing(12);
    auto *same = new QHBoxLayout;
    // Zero spacing joins "new record" and its arrow into one control.
    same->setSpacing(0);
    same->addWidget(btnSameUnit);
    same->addWidget(btnMenu);
    layout->addLayout(same);
    // The stretch pushes OK and Cancel to the right edge.
    layout->addStretch();
    layout->addWidget(btnOk);
    layout->addWidget(btnCancel);
    return row;
}

// Finds the widest size hint among the grid's labels. Fields and items without a widget give a
// null cast and are skipped. That width becomes the minimum of every column. For example, labels
// of 60, 70 and 130 pixels make each of the three columns at least 130 wide.
void TUnitFrm::equalTopographyColumns()
{
    int widest = 0;
    for (int i = 0; i < m_topography->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(m_topography->itemAt(i)->widget()))
            widest = std::max(widest, label->sizeHint().width());
    for (int c = 0; c < m_topography->columnCount(); ++c)
        m_topography->setColumnMinimumWidth(c, widest);
}

// Uses widgets from every page and the page control, so it must run only after all of them are
// built.
void TUnitFrm::arrangeFocusOrder()
{
    // Pages change with Ctrl+Tab; Tab itself stays among the fields.
    PageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);
    // In the annotation, Tab moves focus instead of typing a tab.
    edAnnotation->setTabChangesFocus(true);
    // Tab leaves the table instead of stepping through its cells.
    grHistory->setTabKeyNavigation(false);
    // Reading order, page by page (the hidden pages drop out of the walk), the buttons last.
    const QList<QWidget *> chain = {
        edFond,     edOpis,    edUnit,      edLists,   chbSide,     edSubUnit,  edTitle,   cbMediaType,
        edTopics,   btnTopics, rbExact,     rbInExact, rbUnknown,   edDay,      edMonth,   edYear,
        edCustomDate, edAuthor, edLocation, edShotsCount, edAnnotation, edNotes, btnOpenPic, btnScan,
        btnCopy,    btnSave,   btnPrint,    btnDel,    edBuilding,  edStorage,  edStellage, edLocker,
        edShelf,    edBox,     btnNewPub,   btnDelPub, btnApplyPub, grHistory,  btnPrev,   btnNext,
        btnSameUnit, btnMenu,  btnOk,       btnCancel};
    // Each neighbouring pair is linked in turn, so the order runs through the whole list from
    // first to last.
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// Sizes the three publication columns for the current viewport width. It does nothing until the
// table has a model.
void TUnitFrm::fitHistoryColumns()
{
    if (!grHistory->model())
        return;
    // A publication date ("09.05.1945") plus the cell's margins.
    const int margin = 2 * (grHistory->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grHistory) + 1) + 4;
    const int leastDate = grHistory->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000")) + margin;
    // publicationColumnWidths gets the viewport width and the least width a date needs, and
    // returns one width for each of the three columns.
    const std::array<int, 3> widths = card::publicationColumnWidths(grHistory->viewport()->width(), leastDate);
    for (int c = 0; c < 3; ++c)
        grHistory->setColumnWidth(c, widths[size_t(c)]);
}
