#include "card/forms/UnitFrm.h"

#include "app/Dialogs.h"
#include "app/ErrorDisplay.h"
#include "app/NumberEdit.h"
#include "app/PlzWaitFrm.h"
#include "app/Program.h"
#include "card/forms/BitmapPrint.h"
#include "card/forms/CardCommands.h"
#include "card/forms/FieldLinks.h"
#include "card/forms/ImageStandIn.h"
#include "card/forms/PageControl.h"
#include "card/forms/RequiredFields.h"
#include "card/forms/TopicFrm.h"
#include "images/forms/ScanFrm.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/Error.h"
#include "store/RecordRules.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *labelFor(QWidget *buddy, const QString &text, const char *name = nullptr)
{
    auto *label = new QLabel(text);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

// A plain text edit in which Enter does not start a new line (a title is one paragraph).
class SingleParagraphFilter final : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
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
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return new QLineEdit(parent);
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        static_cast<QLineEdit *>(editor)->setText(v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy")));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString text = static_cast<QLineEdit *>(editor)->text().trimmed();
        const QVariant old = index.data(Qt::EditRole);
        if (text == (old.isNull() ? QString() : old.toDate().toString(QStringLiteral("dd.MM.yyyy"))))
            return;
        guarded([&] { model->setData(index, text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole); })();
    }
};

const QString kOpenFilter = QStringLiteral(
    "Все поддерживаемые виды файлов (*.jpg *.jpeg *.tif *.tiff *.bmp *.jp2 *.j2c *.png);;"
    "Изображения JPEG (*.jpg *.jpeg);;Изображения TIFF (*.tiff *.tif);;Изображения BMP (*.bmp);;"
    "Изображения JPEG-2000 (*.jp2 *.j2c *.j2k);;Изображения PNG (*.png)");
const QString kSaveFilter = QStringLiteral("JPEG (*.jpg);;PNG (*.png);;TIFF (*.tif);;BMP (*.bmp);;JPEG 2000 (*.jp2)");

} // namespace

TUnitFrm::TUnitFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnitFrm"));
    setWindowTitle(QStringLiteral("Карточка документа"));
    setProperty("HelpContext", 1090);
    resize(520, 470);

    PageControl1 = named(new PageControl(this), "PageControl1");
    tshGeneral = createGeneralPage();
    tshDescription = createDescriptionPage();
    tshImage = createImagePage();
    tshMore = createMorePage();
    PageControl1->addTab(tshGeneral, QStringLiteral("Основное"));
    PageControl1->addTab(tshDescription, QStringLiteral("Описание"));
    PageControl1->addTab(tshImage, QStringLiteral("Изображение"));
    PageControl1->addTab(tshMore, QStringLiteral("Дополнительно"));
    PageControl1->canChange = [this] { return PageControl1Changing(); };
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { guarded([&] { PageControl1Change(index); })(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(createBottomRow());

    // Form creation: the year cannot lie in the future.
    edYear->setRange(1, QDate::currentDate().year());

    connect(qApp, &QApplication::focusChanged, this, &TUnitFrm::focusChanged);
    if (Program *program = Program::current(); program && program->DBMod)
        setDataModule(*program->DBMod);
    if (Program *program = Program::current(); program && program->MainFrm)
        connectCardCommands(*program->MainFrm, *this);
}

TUnitFrm::~TUnitFrm() = default;

QWidget *TUnitFrm::createGeneralPage()
{
    auto *page = named(new QWidget, "tshGeneral");
    page->setProperty("HelpContext", 1121);

    auto *general = named(new QGroupBox(QStringLiteral("Общая информация")), "gbGeneral");
    edFond = named(new QLineEdit, "edFond");
    edOpis = named(new QLineEdit, "edOpis");
    edUnit = named(new QLineEdit, "edUnit");
    edLists = named(new TNumberEdit, "edLists");
    edLists->setRange(0, 65535);
    edLists->setButtonSymbols(QAbstractSpinBox::NoButtons);
    chbSide = named(new QCheckBox(QStringLiteral("Оборот")), "chbSide");
    edSubUnit = named(new QLineEdit, "edSubUnit");
    edTitle = named(new QPlainTextEdit, "edTitle");
    edTitle->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edTitle->setTabChangesFocus(true);
    edTitle->installEventFilter(new SingleParagraphFilter(edTitle));
    edTitle->setFixedHeight(edTitle->fontMetrics().lineSpacing() * 3 + 12);
    cbMediaType = named(new QComboBox, "cbMediaType");
    const QStringList media = {QStringLiteral("позитив цветной"), QStringLiteral("позитив ч/б"),
                               QStringLiteral("негатив цветной"), QStringLiteral("негатив ч/б"),
                               QStringLiteral("слайд цветной"),   QStringLiteral("слайд ч/б"),
                               QStringLiteral("фотоальбом"),      QStringLiteral("электронный носитель")};
    for (int i = 0; i < media.size(); ++i)
        cbMediaType->addItem(media[i], i + 2);
    cbMediaType->setMaxVisibleItems(8);
    edTopics = named(new QLineEdit, "edTopics");
    edTopics->setReadOnly(true);
    btnTopics = named(new QToolButton, "btnTopics");
    btnTopics->setText(QStringLiteral("..."));
    btnTopics->setFocusPolicy(Qt::StrongFocus);
    connect(btnTopics, &QToolButton::clicked, this, guarded([this] { edTopicsButtonClick(); }));

    lblFond = labelFor(edFond, QStringLiteral("Фонд"), "lblFond");
    lblOpis = labelFor(edOpis, QStringLiteral("Опись"), "lblOpis");
    lblUnit = labelFor(edUnit, QStringLiteral("Ед. хр."), "lblUnit");
    lblTitle = labelFor(edTitle, QStringLiteral("Заголовок фотодокумента"), "lblTitle");

    auto *g = new QGridLayout(general);
    g->addWidget(lblFond, 0, 0);
    g->addWidget(lblOpis, 0, 1);
    g->addWidget(lblUnit, 0, 2);
    g->addWidget(labelFor(edLists, QStringLiteral("Лист")), 0, 3);
    g->addWidget(edFond, 1, 0);
    g->addWidget(edOpis, 1, 1);
    g->addWidget(edUnit, 1, 2);
    g->addWidget(edLists, 1, 3);
    g->addWidget(chbSide, 1, 4);
    g->addWidget(labelFor(edSubUnit, QStringLiteral("Ед. учёта")), 0, 5);
    g->addWidget(edSubUnit, 1, 5);
    g->addWidget(lblTitle, 2, 0, 1, 6);
    g->addWidget(edTitle, 3, 0, 1, 6);
    g->addWidget(labelFor(cbMediaType, QStringLiteral("Вид носителя")), 4, 0, 1, 2);
    g->addWidget(cbMediaType, 5, 0, 1, 2);
    g->addWidget(labelFor(edTopics, QStringLiteral("Тематика")), 4, 2, 1, 4);
    auto *topics = new QHBoxLayout;
    topics->setSpacing(0);
    topics->addWidget(edTopics, 1);
    topics->addWidget(btnTopics);
    g->addLayout(topics, 5, 2, 1, 4);

    auto *date = named(new QGroupBox(QStringLiteral("Дата")), "gbDate");
    rbExact = named(new QRadioButton(QStringLiteral("точная")), "rbExact");
    rbInExact = named(new QRadioButton(QStringLiteral("неточная")), "rbInExact");
    rbUnknown = named(new QRadioButton(QStringLiteral("не установлена")), "rbUnknown");
    edDay = named(new TNumberEdit, "edDay");
    edDay->setRange(1, 31);
    edMonth = named(new TNumberEdit, "edMonth");
    edMonth->setRange(1, 12);
    edYear = named(new TNumberEdit, "edYear");
    edYear->setRange(1, 9999);
    edCustomDate = named(new QLineEdit, "edCustomDate");
    edCustomDate->setAccessibleName(QStringLiteral("Дата"));
    lblDay = labelFor(edDay, QStringLiteral("День"), "lblDay");
    lblMonth = labelFor(edMonth, QStringLiteral("Месяц"), "lblMonth");
    lblYear = labelFor(edYear, QStringLiteral("Год"), "lblYear");
    for (QRadioButton *rb : {rbExact, rbInExact, rbUnknown})
        connect(rb, &QRadioButton::clicked, this, guarded([this] { rbDateClick(); }));

    auto *d = new QGridLayout(date);
    d->addWidget(rbExact, 0, 0);
    d->addWidget(rbInExact, 1, 0);
    d->addWidget(rbUnknown, 2, 0);
    d->addWidget(lblDay, 0, 1);
    d->addWidget(lblMonth, 0, 2);
    d->addWidget(lblYear, 0, 3);
    d->addWidget(edDay, 1, 1);
    d->addWidget(edMonth, 1, 2);
    d->addWidget(edYear, 1, 3);
    d->addWidget(edCustomDate, 2, 1, 1, 3);
    d->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(general);
    layout->addWidget(date);
    layout->addStretch();

    for (QLineEdit *edit : {edFond, edOpis, edUnit})
        edit->installEventFilter(this);
    return page;
}

QWidget *TUnitFrm::createDescriptionPage()
{
    auto *page = named(new QWidget, "tshDescription");
    auto *shooting = named(new QGroupBox(QStringLiteral("Съёмка")), "gbShooting");
    edAuthor = named(new QLineEdit, "edAuthor");
    edLocation = named(new QLineEdit, "edLocation");
    edShotsCount = named(new TNumberEdit, "edShotsCount");
    edShotsCount->setRange(0, 2147483647);
    auto *s = new QGridLayout(shooting);
    s->addWidget(labelFor(edAuthor, QStringLiteral("Автор съемки")), 0, 0);
    s->addWidget(edAuthor, 1, 0);
    s->addWidget(labelFor(edLocation, QStringLiteral("Место съемки")), 0, 1);
    s->addWidget(edLocation, 1, 1);
    s->addWidget(labelFor(edShotsCount, QStringLiteral("Кол-во кадров")), 0, 2);
    s->addWidget(edShotsCount, 1, 2);

    auto *description = named(new QGroupBox(QStringLiteral("Описание")), "gbDescription");
    edAnnotation = named(new QPlainTextEdit, "edAnnotation");
    edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edNotes = named(new QLineEdit, "edNotes");
    auto *dl = new QVBoxLayout(description);
    dl->addWidget(labelFor(edAnnotation, QStringLiteral("Аннотация")));
    dl->addWidget(edAnnotation, 1);
    dl->addWidget(labelFor(edNotes, QStringLiteral("Примечание")));
    dl->addWidget(edNotes);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(shooting);
    layout->addWidget(description, 1);
    return page;
}

QWidget *TUnitFrm::createImagePage()
{
    auto *page = named(new QWidget, "tshImage");
    page->setProperty("HelpContext", 1122);
    auto button = [this](const char *name, const QString &hint, QStyle::StandardPixmap icon) {
        auto *b = named(new QToolButton, name);
        b->setToolTip(hint);
        b->setAccessibleName(hint);
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    btnOpenPic = button("btnOpenPic", QStringLiteral("Вставить фотографию из файла"), QStyle::SP_DialogOpenButton);
    btnScan = button("btnScan", QStringLiteral("Получить фотографию со сканера"), QStyle::SP_DriveCDIcon);
    btnCopy = button("btnCopy", QStringLiteral("Копировать"), QStyle::SP_FileDialogContentsView);
    btnSave = button("btnSave", QStringLiteral("Сохранить в файл"), QStyle::SP_DialogSaveButton);
    btnPrint = button("btnPrint", QStringLiteral("Распечатать"), QStyle::SP_FileIcon);
    btnDel = button("btnDel", QStringLiteral("Удалить"), QStyle::SP_TrashIcon);
    for (QToolButton *b : {btnCopy, btnSave, btnPrint, btnDel})
        b->setEnabled(false);
    connect(btnOpenPic, &QToolButton::clicked, this, guarded([this] { btnOpenPicClick(); }));
    connect(btnScan, &QToolButton::clicked, this, guarded([this] { btnScanClick(); }));
    connect(btnCopy, &QToolButton::clicked, this, guarded([this] { btnCopyClick(); }));
    connect(btnSave, &QToolButton::clicked, this, guarded([this] { btnSaveClick(); }));
    connect(btnPrint, &QToolButton::clicked, this, guarded([this] { btnPrintClick(); }));
    connect(btnDel, &QToolButton::clicked, this, guarded([this] { btnDelClick(); }));

    pnPhoto = named(new QFrame, "pnPhoto");
    static_cast<QFrame *>(pnPhoto)->setFrameShape(QFrame::StyledPanel);
    lblNoPhoto = named(new QLabel(QStringLiteral("Нет фотографии")), "lblNoPhoto");
    lblNoPhoto->setAlignment(Qt::AlignCenter);
    auto *photo = new PhotoLabel;
    photo->doubleClicked = guarded([this] { imgPhotoDblClick(); });
    imgPhoto = named(static_cast<QLabel *>(photo), "imgPhoto");
    imgPhoto->setAlignment(Qt::AlignCenter);
    imgPhoto->hide();
    auto *p = new QGridLayout(pnPhoto);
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

QWidget *TUnitFrm::createMorePage()
{
    auto *page = named(new QWidget, "tshMore");
    auto *topography = named(new QGroupBox(QStringLiteral("Топография")), "gbTopography");
    edBuilding = named(new QLineEdit, "edBuilding");
    edStorage = named(new QComboBox, "edStorage");
    edStorage->setEditable(true);
    edStorage->setInsertPolicy(QComboBox::NoInsert);
    edStorage->addItems({QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("2а"), QStringLiteral("2б"),
                         QStringLiteral("3"),  QStringLiteral("3а"), QStringLiteral("3б"), QStringLiteral("4"),
                         QStringLiteral("4а"), QStringLiteral("4б"), QStringLiteral("5"),  QStringLiteral("5а"),
                         QStringLiteral("5б"), QStringLiteral("6"),  QStringLiteral("6а"), QStringLiteral("6б"),
                         QStringLiteral("7"),  QStringLiteral("7а"), QStringLiteral("7б"), QStringLiteral("8"),
                         QStringLiteral("8а"), QStringLiteral("8б"), QStringLiteral("9"),  QStringLiteral("9а"),
                         QStringLiteral("9б")});
    edStorage->setCurrentIndex(-1);
    edStellage = named(new TNumberEdit, "edStellage");
    edLocker = named(new TNumberEdit, "edLocker");
    edShelf = named(new TNumberEdit, "edShelf");
    edBox = named(new TNumberEdit, "edBox");
    for (TNumberEdit *e : {edStellage, edLocker, edShelf, edBox})
        e->setRange(0, 2147483647);
    auto *t = new QGridLayout(topography);
    const QList<QPair<QWidget *, QString>> cells = {
        {edBuilding, QStringLiteral("Здание")},  {edStorage, QStringLiteral("Хранилище")},
        {edStellage, QStringLiteral("Стеллаж")}, {edLocker, QStringLiteral("Шкаф")},
        {edShelf, QStringLiteral("Полка")},      {edBox, QStringLiteral("Коробка (связка)")}};
    for (int i = 0; i < cells.size(); ++i) {
        t->addWidget(labelFor(cells[i].first, cells[i].second), 0, i);
        t->addWidget(cells[i].first, 1, i);
    }

    auto *publications = named(new QGroupBox(QStringLiteral("Сведения о публикациях")), "gbPublications");
    auto small = [this](const char *name, const QString &accessible, QStyle::StandardPixmap icon) {
        auto *b = named(new QPushButton, name);
        b->setIcon(style()->standardIcon(icon));
        b->setAccessibleName(accessible);
        b->setToolTip(accessible);
        b->setFixedSize(24, 24);
        b->setAutoDefault(false);
        return b;
    };
    btnNewPub = small("btnNewPub", QStringLiteral("Добавить"), QStyle::SP_FileDialogNewFolder);
    btnDelPub = small("btnDelPub", QStringLiteral("Удалить"), QStyle::SP_DialogDiscardButton);
    btnApplyPub = small("btnApplyPub", QStringLiteral("Сохранить"), QStyle::SP_DialogApplyButton);
    connect(btnNewPub, &QPushButton::clicked, this, guarded([this] { btnNewPubClick(); }));
    connect(btnDelPub, &QPushButton::clicked, this, guarded([this] { btnDelPubClick(); }));
    connect(btnApplyPub, &QPushButton::clicked, this, guarded([this] { btnApplyPubClick(); }));
    grHistory = named(new QTableView, "grHistory");
    grHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    grHistory->setWordWrap(false);
    grHistory->setTextElideMode(Qt::ElideRight);
    grHistory->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grHistory->horizontalHeader()->setStretchLastSection(false);
    grHistory->setItemDelegateForColumn(0, new DateTextDelegate(grHistory));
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

QWidget *TUnitFrm::createBottomRow()
{
    auto *row = named(new QWidget, "pnBottom");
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
    btnSameUnit = push("btnSameUnit", QStringLiteral("Новая запись"));
    btnMenu = named(new QToolButton, "btnMenu");
    btnMenu->setArrowType(Qt::DownArrow);
    btnMenu->setAccessibleName(QStringLiteral("Способ копирования"));
    btnMenu->setFocusPolicy(Qt::StrongFocus);
    btnOk = push("btnOk", QStringLiteral("ОК"));
    btnCancel = push("btnCancel", QStringLiteral("Отмена"));

    pmNewDoc = named(new QMenu(this), "pmNewDoc");
    auto *group = new QActionGroup(pmNewDoc);
    group->setExclusive(true);
    auto item = [&](const char *name, const QString &text) {
        QAction *a = pmNewDoc->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    pmiCopyBase = item("pmiCopyBase", QStringLiteral("копировать Ф.О.Д."));
    pmiCopyAll = item("pmiCopyAll", QStringLiteral("копировать всё"));
    pmiBlank = item("pmiBlank", QStringLiteral("не копировать"));
    pmiBlank->setChecked(true);
    connect(group, &QActionGroup::triggered, this, [this](QAction *a) { guarded([&] { pmNewDocItemClick(a); })(); });

    connect(btnPrev, &QPushButton::clicked, this, guarded([this] { btnPrevClick(); }));
    connect(btnNext, &QPushButton::clicked, this, guarded([this] { btnNextClick(); }));
    connect(btnSameUnit, &QPushButton::clicked, this, guarded([this] { btnSameUnitClick(); }));
    connect(btnMenu, &QToolButton::clicked, this, guarded([this] { btnMenuClick(); }));
    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, guarded([this] { btnCancelClick(); }));

    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btnPrev);
    layout->addWidget(btnNext);
    layout->addSpacing(12);
    auto *same = new QHBoxLayout;
    same->setSpacing(0);
    same->addWidget(btnSameUnit);
    same->addWidget(btnMenu);
    layout->addLayout(same);
    layout->addStretch();
    layout->addWidget(btnOk);
    layout->addWidget(btnCancel);
    return row;
}

void TUnitFrm::setDataModule(TDBMod &db)
{
    if (m_db == &db)
        return;
    m_db = &db;
    delete m_links;
    m_links = new FieldLinks(db.myDocs, this);
    bindControls();

    delete m_historyModel;
    m_historyModel = new store::DatasetModel(
        db.myHistory,
        {{QStringLiteral("p_date"), QStringLiteral("Дата")},
         {QStringLiteral("publication"), QStringLiteral("Где опубликовано")},
         {QStringLiteral("notes"), QStringLiteral("Примечание")}},
        this);
    m_historyModel->setEditable(true);
    grHistory->setModel(m_historyModel);
    fitHistoryColumns();
    // The grid's current row and the dataset's current row are one.
    connect(grHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && m_db->myHistory.isOpen() && current.row() != m_db->myHistory.recNo())
                    guarded([&] { m_db->myHistory.setRecNo(current.row()); })();
            });
    auto follow = [this] {
        const int row = m_db->myHistory.isOpen() ? m_db->myHistory.recNo() : -1;
        if (row >= 0 && grHistory->currentIndex().row() != row)
            grHistory->setCurrentIndex(m_historyModel->index(row, std::max(0, grHistory->currentIndex().column())));
    };
    connect(&db.myHistory, &store::Dataset::currentChanged, this, follow);
    connect(m_historyModel, &QAbstractItemModel::modelReset, this, follow);
}

void TUnitFrm::bindControls()
{
    // Texts no longer than their columns hold.
    const QList<QPair<QLineEdit *, int>> limits = {{edFond, 50},    {edOpis, 50},      {edUnit, 50},
                                                   {edSubUnit, 50}, {edCustomDate, 100}, {edAuthor, 255},
                                                   {edLocation, 255}, {edBuilding, 100}};
    for (const auto &[edit, length] : limits)
        edit->setMaxLength(length);
    edStorage->lineEdit()->setMaxLength(20);

    FieldLinks &l = *m_links;
    l.text(edFond, QStringLiteral("fnum"));
    l.text(edOpis, QStringLiteral("onum"));
    l.text(edUnit, QStringLiteral("dnum"));
    l.number(edLists, QStringLiteral("list"));
    l.check(chbSide, QStringLiteral("side"), 2, 1);
    l.text(edSubUnit, QStringLiteral("list_end"));
    l.text(edTitle, QStringLiteral("caption"));
    l.lookup(cbMediaType, QStringLiteral("media_type"));
    l.number(edDay, QStringLiteral("day"));
    l.number(edMonth, QStringLiteral("month"));
    l.number(edYear, QStringLiteral("year"));
    l.text(edCustomDate, QStringLiteral("custom_date"));
    l.text(edAuthor, QStringLiteral("author"));
    l.text(edLocation, QStringLiteral("location"));
    l.number(edShotsCount, QStringLiteral("shot_count"));
    l.text(edAnnotation, QStringLiteral("annotation"));
    l.text(edNotes, QStringLiteral("notes"));
    l.text(edBuilding, QStringLiteral("building"));
    l.comboText(edStorage, QStringLiteral("storage"));
    l.number(edStellage, QStringLiteral("stellage"));
    l.number(edLocker, QStringLiteral("locker"));
    l.number(edShelf, QStringLiteral("shelf"));
    l.number(edBox, QStringLiteral("box"));
}

TDBMod &TUnitFrm::db() const
{
    if (!m_db)
        throw Error(QStringLiteral("Карточка документа не связана с каталогом"));
    return *m_db;
}

TTopicFrm *TUnitFrm::topicChooser() const
{
    if (m_topicFrm)
        return m_topicFrm;
    Program *program = Program::current();
    return program ? program->TopicFrm.get() : nullptr;
}

void TUnitFrm::setViewOnly(bool viewOnly)
{
    m_viewOnly = viewOnly;
    btnSameUnit->setVisible(!viewOnly);
    btnMenu->setVisible(!viewOnly);
    btnOk->setVisible(!viewOnly);
    btnCancel->setText(viewOnly ? QStringLiteral("Закрыть") : QStringLiteral("Отмена"));
    btnTopics->setVisible(!viewOnly);
    PageControl1->setTabEnabled(PageControl1->indexOf(tshImage), !viewOnly);
    tshImage->setEnabled(!viewOnly);
}

void TUnitFrm::setPagesFontSize(int pointSize)
{
    QFont f = PageControl1->font();
    f.setPointSize(pointSize);
    PageControl1->setFont(f);
}

// ---------------------------------------------------------------- showing and closing

void TUnitFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); })();
}

void TUnitFrm::FormShow()
{
    PageControl1->setCurrentIndex(0);
    m_shownPage = 0;
    if (m_links)
        m_links->refresh();
    showDocument();
}

void TUnitFrm::showDocument()
{
    setWindowTitle(db().DocumentTitle());
    edTopics->setText(db().TopicListText());
    ShowDateMode();
}

void TUnitFrm::closeEvent(QCloseEvent *event)
{
    // The close box discards pending changes as "Отмена" does.
    QDialog::closeEvent(event);
}

void TUnitFrm::reject()
{
    guarded([this] {
        if (m_db)
            m_db->myDocs.cancel();
    })();
    FormClose();
    QDialog::reject();
}

void TUnitFrm::FormClose()
{
    guarded([this] {
        if (!m_db)
            return;
        if (m_shownPage == PageControl1->indexOf(tshMore))
            btnApplyPubClick();
    })();
    if (m_db) {
        m_db->myHistory.close();
        m_db->myPhotos.close();
    }
}

void TUnitFrm::btnCancelClick() { reject(); }

bool TUnitFrm::okCheck()
{
    PageControl1->setCurrentIndex(0); // the failing edit gets the focus on its page
    return CardOkCheck(this);
}

bool TUnitFrm::CheckRequiredFields(bool Silent) { return ::CheckRequiredFields(this, Silent); }

void TUnitFrm::btnOkClick()
{
    store::Dataset &docs = db().myDocs;
    if (docs.state() == store::DatasetState::Edit || docs.state() == store::DatasetState::Insert) {
        if (!okCheck())
            return;
        docs.post();
    }
    store::Dataset &photos = db().myPhotos;
    if (photos.state() == store::DatasetState::Edit || photos.state() == store::DatasetState::Insert)
        photos.post();
    FormClose();
    QDialog::accept();
}

// ---------------------------------------------------------------- shelf mark and date

void TUnitFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && m_db) {
        // The page's own topic where it has one, else the card's.
        const QVariant page = PageControl1->currentWidget()->property("HelpContext");
        const int topic = page.isValid() ? page.toInt() : property("HelpContext").toInt();
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_db->ProgramDir + QStringLiteral("help/%1.html").arg(topic)));
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TUnitFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut && (watched == edFond || watched == edOpis || watched == edUnit)) {
        auto *edit = static_cast<QLineEdit *>(watched);
        guarded([this, edit] { shelfMarkExit(edit); })();
    } else if (event->type() == QEvent::Resize && watched == grHistory->viewport()) {
        fitHistoryColumns();
    }
    return QDialog::eventFilter(watched, event);
}

void TUnitFrm::shelfMarkExit(QLineEdit *edit)
{
    const records::ShelfMarkPart part = edit == edFond   ? records::ShelfMarkPart::Fond
                                        : edit == edOpis ? records::ShelfMarkPart::Opis
                                                         : records::ShelfMarkPart::Unit;
    const QString normal = records::ShelfMarkNormalForm(edit->text(), part);
    if (normal == edit->text() || edit->isReadOnly())
        return;
    edit->setText(normal);
    const QString column = edit == edFond ? QStringLiteral("fnum") : edit == edOpis ? QStringLiteral("onum")
                                                                                     : QStringLiteral("dnum");
    db().myDocs.setValue(column, normal);
}

void TUnitFrm::ShowDateMode()
{
    QString mode;
    if (m_db && m_db->myDocs.isOpen() && !m_db->myDocs.isEmpty())
        mode = m_db->myDocs.value(QStringLiteral("date_func")).toString();
    if (mode == QLatin1String("="))
        rbExact->setChecked(true);
    else if (mode == QLatin1String("!"))
        rbInExact->setChecked(true);
    else
        rbUnknown->setChecked(true);
    showDateEdits();
}

void TUnitFrm::showDateEdits()
{
    const bool exact = rbExact->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblDay, lblMonth, lblYear, edDay, edMonth, edYear})
        w->setVisible(exact);
    edCustomDate->setVisible(rbInExact->isChecked());
}

void TUnitFrm::rbDateClick()
{
    showDateEdits();
    store::Dataset &docs = db().myDocs;
    docs.edit();
    if (rbExact->isChecked()) {
        docs.setValue(QStringLiteral("date_func"), QStringLiteral("="));
    } else if (rbInExact->isChecked()) {
        docs.setValue(QStringLiteral("date_func"), QStringLiteral("!"));
        edCustomDate->setFocus();
    } else {
        docs.setValue(QStringLiteral("date_func"), QStringLiteral("N"));
    }
}

void TUnitFrm::edTopicsButtonClick()
{
    TTopicFrm *chooser = topicChooser();
    if (!chooser)
        return;
    if (chooser->exec() != QDialog::Accepted)
        return;
    store::Dataset &docs = db().myDocs;
    docs.edit();
    docs.setValue(QStringLiteral("topic_list"), chooser->TopicCodes);
    edTopics->setText(chooser->TopicNames);
}

// ---------------------------------------------------------------- pages

bool TUnitFrm::PageControl1Changing()
{
    // A publication row that cannot be saved keeps its page open, with the row as typed.
    if (PageControl1->currentWidget() == tshMore) {
        try {
            btnApplyPubClick();
        } catch (const std::exception &e) {
            showUnhandledError(e);
            return false;
        }
    }
    store::Dataset &docs = db().myDocs;
    if (docs.state() != store::DatasetState::Insert)
        return true;
    if (!CheckRequiredFields(false))
        return false;
    try {
        docs.post();
    } catch (const std::exception &e) {
        showUnhandledError(e);
        return false;
    }
    return true;
}

void TUnitFrm::PageControl1Change(int index)
{
    const int previous = m_shownPage;
    m_shownPage = index;
    if (!m_db)
        return;
    if (previous == PageControl1->indexOf(tshMore) && index != previous) {
        try {
            btnApplyPubClick();
        } catch (...) {
            m_db->myHistory.close();
            throw;
        }
        m_db->myHistory.close();
    }
    if (index == PageControl1->indexOf(tshImage))
        RefreshImage();
    else if (index == PageControl1->indexOf(tshMore))
        m_db->myHistory.open();
}

// ---------------------------------------------------------------- moving and new documents

void TUnitFrm::btnPrevClick()
{
    store::Dataset &docs = db().myDocs;
    docs.checkBrowseMode(); // a pending edit is saved even when there is nowhere to go
    docs.prior();
    showDocument();
    if (PageControl1->currentWidget() == tshImage)
        RefreshImage();
}

void TUnitFrm::btnNextClick()
{
    store::Dataset &docs = db().myDocs;
    docs.checkBrowseMode();
    docs.next();
    showDocument();
    if (PageControl1->currentWidget() == tshImage)
        RefreshImage();
}

void TUnitFrm::btnSameUnitClick()
{
    store::Dataset &docs = db().myDocs;
    if (docs.state() == store::DatasetState::Edit || docs.state() == store::DatasetState::Insert) {
        if (!CheckRequiredFields(false))
            return;
        docs.post();
    }
    PageControl1->setCurrentIndex(0);
    db().NewDocument(pmiCopyBase->isChecked(), pmiCopyAll->isChecked());
    showDocument();
    imgPhoto->clear();
    imgPhoto->hide();
    lblNoPhoto->show();
}

void TUnitFrm::pmNewDocItemClick(QAction *item)
{
    item->setChecked(true);
    btnSameUnitClick();
}

void TUnitFrm::btnMenuClick() { pmNewDoc->popup(btnSameUnit->mapToGlobal(QPoint(0, btnSameUnit->height()))); }

// ---------------------------------------------------------------- image page

void TUnitFrm::RefreshImage()
{
    store::Dataset &thumbs = db().MyThumbs;
    if (!thumbs.isOpen())
        thumbs.open();
    else if (thumbs.isEmpty())
        thumbs.refresh();
    const bool has = !thumbs.isEmpty();
    QImage thumbnail;
    if (has)
        thumbnail = standin::GetThumbnail(db());
    if (has)
        imgPhoto->setPixmap(QPixmap::fromImage(thumbnail));
    else
        imgPhoto->clear();
    imgPhoto->setVisible(has);
    lblNoPhoto->setVisible(!has);
    for (QToolButton *b : {btnPrint, btnCopy, btnDel, btnSave})
        b->setEnabled(has);
    imgPhoto->update();
}

void TUnitFrm::btnOpenPicClick()
{
    const QString file = Dialogs::instance().openFile(this, QStringLiteral("Открыть"), QString(), kOpenFilter);
    if (file.isEmpty())
        return;
    standin::StoreImageFile(db(), file);
    store::Dataset &thumbs = db().MyThumbs;
    if (thumbs.isOpen())
        thumbs.refresh();
    RefreshImage();
}

void TUnitFrm::btnScanClick()
{
    Program *program = Program::current();
    if (!program || !program->ScanFrm || program->ScanFrm->exec() != QDialog::Accepted)
        return;
    {
        std::unique_ptr<WaitNotice> notice;
        if (program->PlzWaitFrm)
            notice = std::make_unique<WaitNotice>(
                *program->PlzWaitFrm, QStringLiteral("Сканирование и обработка изображения,\r\nпожалуйста подождите ..."));
        if (scanToNewDocument)
            scanToNewDocument();
    }
    showDocument();
    RefreshImage();
}

void TUnitFrm::btnCopyClick()
{
    const QPixmap picture = imgPhoto->pixmap();
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture.toImage());
}

void TUnitFrm::btnSaveClick()
{
    QString preset = QStringLiteral("Ф.") + edFond->text() + QStringLiteral(".Оп.") + edOpis->text()
                     + QStringLiteral(".Д.") + edUnit->text() + QStringLiteral(".Л.") + edLists->text();
    preset.replace(QLatin1Char('/'), QLatin1Char('_'));
    QString selected;
    QString file = Dialogs::instance().saveFile(this, QStringLiteral("Сохранить как"), preset, kSaveFilter, &selected);
    if (file.isEmpty())
        return;
    static const QStringList known = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("bmp"),
                                      QStringLiteral("jp2"), QStringLiteral("j2c"), QStringLiteral("j2k")};
    if (!known.contains(QFileInfo(file).suffix().toLower())) {
        const qsizetype star = selected.indexOf(QStringLiteral("*."));
        const QString ext = star >= 0 ? selected.mid(star + 2).section(QLatin1Char(')'), 0, 0).section(QLatin1Char(' '), 0, 0)
                                      : QStringLiteral("jpg");
        file += QLatin1Char('.') + ext;
    }
    standin::SaveImageToFile(db(), file);
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

void TUnitFrm::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!Dialogs::instance().printerSetup(this, printer))
        return;
    store::Dataset &photos = db().myPhotos;
    if (!photos.isOpen())
        photos.open();
    QImage bitmap;
    if (!photos.isEmpty())
        bitmap = standin::decodeImage(photos.value(QStringLiteral("image")).toByteArray());
    const QString title = db().myDocs.value(QStringLiteral("caption")).toString();
    if (!BitmapPrint(printer, bitmap, 1, true, false, true, 300, title))
        Dialogs::instance().message(QStringLiteral("Не удалось напечатать изображение."), applicationTitle(),
                                    Dialogs::Icon::Error);
}

void TUnitFrm::btnDelClick()
{
    if (!Dialogs::instance().confirm(QStringLiteral("Удалить фотографию?"), QStringLiteral("Подтверждение удаления"),
                                     Dialogs::Icon::Warning))
        return;
    store::Dataset &thumbs = db().MyThumbs;
    if (thumbs.isOpen() && !thumbs.isEmpty()) {
        db().MyServer.executeBound(QStringLiteral("DELETE FROM photos WHERE doc_id = ?"),
                                   {thumbs.value(QStringLiteral("doc_id"))});
        thumbs.refresh();
        if (db().myPhotos.isOpen())
            db().myPhotos.refresh();
    }
    imgPhoto->clear();
    RefreshImage();
}

void TUnitFrm::imgPhotoDblClick()
{
    if (!showViewer)
        return;
    showViewer();
    // The viewer may have moved to another document: show it whole.
    showDocument();
    RefreshImage();
}

// ---------------------------------------------------------------- publications

void TUnitFrm::btnNewPubClick()
{
    if (!db().myDocs.isOpen() || db().myDocs.isEmpty() || db().myDocs.value(QStringLiteral("id")).isNull())
        throw Error(QStringLiteral("Документ ещё не сохранён: публикацию можно добавить после его сохранения."));
    store::Dataset &history = db().myHistory;
    history.append();
    grHistory->setFocus();
    const QModelIndex cell = m_historyModel->index(history.recNo(), 0);
    grHistory->setCurrentIndex(cell);
    grHistory->edit(cell);
}

void TUnitFrm::btnDelPubClick() { db().myHistory.remove(); }

void TUnitFrm::btnApplyPubClick()
{
    store::Dataset &history = db().myHistory;
    if (history.state() == store::DatasetState::Edit || history.state() == store::DatasetState::Insert)
        history.post();
}

void TUnitFrm::grHistoryExit() { btnApplyPubClick(); }

void TUnitFrm::focusChanged(QWidget *old, QWidget *now)
{
    const auto inGrid = [this](QWidget *w) { return w && (w == grHistory || grHistory->isAncestorOf(w)); };
    if (inGrid(old) && !inGrid(now) && m_db)
        guarded([this] { grHistoryExit(); })();
}

void TUnitFrm::fitHistoryColumns()
{
    if (!grHistory->model())
        return;
    // Design widths 90, 120, 188; the date stays within 85..90, the place is at least 120 wide,
    // and the columns share what is left of the grid's width.
    const int total = grHistory->viewport()->width();
    int date = 90, place = 120, notes = 188;
    const int extra = total - (date + place + notes);
    if (extra >= 0) {
        place += extra * 120 / 308;
        notes = total - date - place;
    } else {
        date = std::max(85, total - place - notes);
        notes = std::max(20, total - date - place);
    }
    grHistory->setColumnWidth(0, date);
    grHistory->setColumnWidth(1, place);
    grHistory->setColumnWidth(2, notes);
}
