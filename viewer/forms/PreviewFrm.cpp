#include "viewer/forms/PreviewFrm.h"

#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "viewer/ViewerRules.h"
#include "viewer/forms/ImageView.h"
#include "store/DBMod.h"
#include "store/Dataset.h"
#include "store/Error.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Icons.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <random>
#include <utility>

namespace {

// Reads a column of the list's current row by name. A column the list lacks gives an empty string
// instead of an error, so the caption and shelf-mark texts simply come out blank.
QString text(const store::Dataset &list, const char *column)
{
    const int index = list.columnIndex(QString::fromLatin1(column));
    return index < 0 ? QString() : list.value(index).toString();
}

// The picture shown for a stored image: decoded from its bytes and turned upright.
QImage pictureOf(const QByteArray &bytes) { return viewer::decodeForViewing(bytes); }

} // namespace

// m_ahead is given pictureOf, so pictures decoded ahead come out upright exactly like those
// decoded on the spot.
TPreviewFrm::TPreviewFrm(QWidget *parent) : QDialog(parent), m_ahead(pictureOf)
{
    setObjectName(QStringLiteral("PreviewFrm"));
    setWindowTitle(QStringLiteral("Просмотр изображения"));
    setMinimumWidth(750);
    resize(800, 600);

    imgView = new ImageView;
    imgView->setObjectName(QStringLiteral("imgView"));
    imgView->setAccessibleName(QStringLiteral("Изображение"));

    // A child of imgView rather than part of the layout, so it floats over the picture;
    // centreLoadingNotice positions it in imgView's coordinates.
    pnLoading = new QLabel(viewer::loadingText(), imgView);
    pnLoading->setObjectName(QStringLiteral("pnLoading"));
    pnLoading->setAlignment(Qt::AlignCenter);
    pnLoading->setAutoFillBackground(true);
    pnLoading->setBackgroundRole(QPalette::Window);
    pnLoading->setFrameShape(QFrame::Panel);
    QFont font = pnLoading->font();
    font.setPixelSize(13);
    pnLoading->setFont(font);
    pnLoading->setMargin(12);
    pnLoading->adjustSize();
    pnLoading->hide();

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    // 3000 ms matches the period slider's starting value of 3 seconds, and tbPeriodChange keeps
    // the two in step afterwards.
    tmTimer->setInterval(3000);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(createToolbar());
    layout->addWidget(imgView, 1);
    layout->addWidget(createStatusBar());

    connect(imgView, &ImageView::shownZoomChanged, this, [this] { writeZoomPanel(); });
    connect(imgView, &ImageView::imageDoubleClicked, this, guarded([this] { imgViewDblClick(); }));
    connect(tmTimer, &QTimer::timeout, this, guarded([this] { tmTimerTimer(); }));
    m_wholeTimer = new QTimer(this);
    m_wholeTimer->setInterval(20);
    connect(m_wholeTimer, &QTimer::timeout, this, guarded([this] {
        if (!showsStandIn() || m_ahead.isReady(m_wholeKey, m_wholeBytes))
            ensureWholePicture();
    }));

    // The engine is held by shared_ptr so the std::function stays copyable and its copies share
    // one random sequence. n must be at least 1; for example, n = 4 gives 0 to 3.
    randomEffect = [engine = std::make_shared<std::mt19937>(std::random_device{}())](int n) {
        return std::uniform_int_distribution<int>(0, n - 1)(*engine);
    };
    // Without a data module at creation the viewer stays unbound, and setBrowsedList and
    // ShowCurrentImage throw until setDataModule is called.
    if (ui::shared().dataModule)
        setDataModule(*ui::shared().dataModule);
}

TPreviewFrm::~TPreviewFrm() = default;

QToolButton *TPreviewFrm::toolButton(const char *name, const QString &hint, const char *icon, bool toggle)
{
    auto *button = new QToolButton;
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(ui::themeIcon(QLatin1String(icon)));
    button->setAutoRaise(true);
    button->setCheckable(toggle);
    // The keys belong to the picture: no button takes the focus from it.
    button->setFocusPolicy(Qt::NoFocus);
    if (!hint.isEmpty())
        button->setToolTip(hint);
    return button;
}

QWidget *TPreviewFrm::createToolbar()
{
    pnToolbar = new QWidget;
    pnToolbar->setObjectName(QStringLiteral("pnToolbar"));
    auto *row = new QHBoxLayout(pnToolbar);
    row->setContentsMargins(4, 2, 4, 2);

    btnSave = toolButton("btnSave", QStringLiteral("Сохранить в файл"), "document-save");
    btnAdd = toolButton("btnAdd", QStringLiteral("Добавить в подборку"), "list-add");
    btnRemove = toolButton("btnRemove", QStringLiteral("Удалить из подборки"), "list-remove");
    btnFirst = toolButton("btnFirst", {}, "go-first");
    btnPrev = toolButton("btnPrev", {}, "go-previous");
    btnNext = toolButton("btnNext", {}, "go-next");
    btnLast = toolButton("btnLast", {}, "go-last");
    btnPlay = toolButton("btnPlay", QStringLiteral("Автоматическая смена кадров"), "media-playback-start", true);
    btnZoomOut = toolButton("btnZoomOut", {}, "zoom-out");
    btnZoomIn = toolButton("btnZoomIn", {}, "zoom-in");
    btnZoomFit = toolButton("btnZoomFit", QStringLiteral("Подогнать под размер окна"), "zoom-fit-best", true);
    btnFullScreen = toolButton("btnFullScreen", QStringLiteral("Во весь экран"), "view-fullscreen", true);
    btnSave->setAccessibleName(btnSave->toolTip());
    btnAdd->setAccessibleName(btnAdd->toolTip());
    btnRemove->setAccessibleName(btnRemove->toolTip());
    btnFirst->setAccessibleName(QStringLiteral("Первый"));
    btnPrev->setAccessibleName(QStringLiteral("Предыдущий"));
    btnNext->setAccessibleName(QStringLiteral("Следующий"));
    btnLast->setAccessibleName(QStringLiteral("Последний"));
    btnPlay->setAccessibleName(btnPlay->toolTip());
    btnZoomOut->setAccessibleName(QStringLiteral("Уменьшить"));
    btnZoomIn->setAccessibleName(QStringLiteral("Увеличить"));
    btnZoomFit->setAccessibleName(btnZoomFit->toolTip());
    btnFullScreen->setAccessibleName(btnFullScreen->toolTip());
    // The view shrinks large pictures from the start, and the button shows it.
    btnZoomFit->setChecked(true);

    tbPeriod = new QSlider(Qt::Horizontal);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    tbPeriod->setAccessibleName(QStringLiteral("Период смены кадров"));
    // The period is in whole seconds, 1 to 5. tbPeriodChange multiplies it by 1000, so the start
    // value 3 gives the 3000 ms interval. The slider stays hidden until the slide show is switched
    // on.
    tbPeriod->setRange(1, 5);
    tbPeriod->setValue(3);
    tbPeriod->setPageStep(1);
    tbPeriod->setTickPosition(QSlider::TicksBelow);
    tbPeriod->setFixedWidth(90);
    tbPeriod->setFocusPolicy(Qt::NoFocus);
    tbPeriod->hide();

    chbApplyFilter = new QCheckBox(QStringLiteral("Использовать сглаживание"));
    chbApplyFilter->setObjectName(QStringLiteral("chbApplyFilter"));
    chbApplyFilter->setChecked(true);
    chbApplyFilter->setFocusPolicy(Qt::NoFocus);

    for (QWidget *w : {static_cast<QWidget *>(btnSave), static_cast<QWidget *>(btnAdd), static_cast<QWidget *>(btnRemove)})
        row->addWidget(w);
    row->addSpacing(12);
    for (QToolButton *b : {btnFirst, btnPrev, btnNext, btnLast, btnPlay})
        row->addWidget(b);
    row->addWidget(tbPeriod);
    row->addSpacing(12);
    for (QToolButton *b : {btnZoomOut, btnZoomIn, btnZoomFit, btnFullScreen})
        row->addWidget(b);
    row->addSpacing(12);
    row->addWidget(chbApplyFilter);
    row->addStretch(1);

    connect(btnSave, &QToolButton::clicked, this, guarded([this] { btnSaveClick(); }));
    connect(btnAdd, &QToolButton::clicked, this, guarded([this] { btnAddClick(); }));
    connect(btnRemove, &QToolButton::clicked, this, guarded([this] { btnRemoveClick(); }));
    connect(btnFirst, &QToolButton::clicked, this, guarded([this] { btnFirstClick(); }));
    connect(btnPrev, &QToolButton::clicked, this, guarded([this] { btnPrevClick(); }));
    connect(btnNext, &QToolButton::clicked, this, guarded([this] { btnNextClick(); }));
    connect(btnLast, &QToolButton::clicked, this, guarded([this] { btnLastClick(); }));
    // Checkable buttons are wired to toggled, not clicked. As a result, setChecked from code (in
    // hideEvent, showEvent, zoomTo, on Escape and on double-click) runs the same handlers as a
    // click.
    connect(btnPlay, &QToolButton::toggled, this, guarded([this] { btnPlayClick(); }));
    connect(btnZoomOut, &QToolButton::clicked, this, guarded([this] { btnZoomOutClick(); }));
    connect(btnZoomIn, &QToolButton::clicked, this, guarded([this] { btnZoomInClick(); }));
    connect(btnZoomFit, &QToolButton::toggled, this, guarded([this] { btnZoomFitClick(); }));
    connect(btnFullScreen, &QToolButton::toggled, this, guarded([this] { btnFullScreenClick(); }));
    connect(tbPeriod, &QSlider::valueChanged, this, guarded([this] { tbPeriodChange(); }));
    connect(chbApplyFilter, &QCheckBox::toggled, this, guarded([this] { chbApplyFilterClick(); }));
    return pnToolbar;
}

QStatusBar *TPreviewFrm::createStatusBar()
{
    sbStatus = new QStatusBar;
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    // Panel 0 holds the zoom, panel 1 the caption and date, and panel 2 the shelf mark. Panel 1's
    // width is recomputed from the window width on every resize.
    const int widths[3] = {viewer::kZoomPanelWidth, viewer::kCaptionPanelWidth, viewer::kShelfMarkPanelWidth};
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel;
        sbPanels[i]->setObjectName(QStringLiteral("sbStatusPanel%1").arg(i));
        sbPanels[i]->setFixedWidth(widths[i]);
        sbPanels[i]->setFrameShape(QFrame::StyledPanel);
        sbPanels[i]->setFrameShadow(QFrame::Sunken);
        sbStatus->addWidget(sbPanels[i]);
    }
    sbPanels[2]->setAlignment(Qt::AlignCenter);
    return sbStatus;
}

void TPreviewFrm::setDataModule(TDBMod &db)
{
    // Rebinding to the same module is a no-op, so the query and the browsed list are not rebuilt.
    if (m_db == &db)
        return;
    m_db = &db;
    ImageQuery = std::make_unique<store::Dataset>(db.MyServer, QStringLiteral("ImageQuery"));
    ImageQuery->setSql(QStringLiteral("SELECT image, doc_id FROM photos"));
    ImageQuery->setReadOnly(true);
    // The module's documents list becomes the browsed list, outside the selection.
    setBrowsedList(db.myDocs, false);
}

void TPreviewFrm::setBrowsedList(store::Dataset &list, bool inSelection)
{
    // The master link below needs ImageQuery, which only setDataModule creates.
    if (!ImageQuery)
        throw Error(QStringLiteral("Нет подключения к базе данных"));
    BrowsedList = &list;
    InSelection = inSelection;
    // Closed until the viewer shows an image: a list scrolled while the viewer is away does not
    // read full images for nobody.
    ImageQuery->close();
    ImageQuery->setMaster(&list, QStringLiteral("id"), QStringLiteral("doc_id"));
    // Decodings cached for the previous list are dropped, since their ids need not belong to the
    // new one.
    m_ahead.clear();
}

QString TPreviewFrm::panelText(int panel) const { return sbPanels[panel]->text(); }

// False when no list is set, when the list was deleted (BrowsedList is a QPointer), or when it is
// closed or empty.
bool TPreviewFrm::hasRows() const { return BrowsedList && BrowsedList->isOpen() && !BrowsedList->isEmpty(); }

// ---------------------------------------------------------------- showing

void TPreviewFrm::ShowCurrentImage()
{
    if (!ImageQuery)
        throw Error(QStringLiteral("Нет подключения к базе данных"));
    // During a slide show the notice is not shown, so it does not flash between frames.
    if (!btnPlay->isChecked()) {
        centreLoadingNotice();
        pnLoading->show();
    }
    // Hides the notice on every exit, including the exception thrown at the end.
    const auto hideNotice = qScopeGuard([this] { pnLoading->hide(); });
    sbPanels[1]->setText(viewer::loadingText());
    // Repainted at once because the decoding below blocks the event loop; without this, the notice
    // and the loading text would not reach the screen before the picture does.
    if (isVisible()) {
        pnLoading->repaint();
        sbStatus->repaint();
    }

    // Opened lazily here, after setBrowsedList or hideEvent closed it.
    if (!ImageQuery->isOpen())
        ImageQuery->open();
    // bytes is empty when the document has no photo row, and docId is 0 when the list has no rows.
    const QByteArray bytes = ImageQuery->isEmpty() ? QByteArray() : ImageQuery->value(0).toByteArray();
    const qint64 docId = hasRows() ? BrowsedList->value(QStringLiteral("id")).toLongLong() : 0;

    m_lastEffect = viewer::effectFor(m_db->TransitionType, randomEffect);
    // The outgoing frame is grabbed only when an effect will play; effect 0 plays none.
    const QPixmap from = m_lastEffect > 0 && isVisible() ? imgView->grabFrame() : QPixmap();
    m_wholeTimer->stop();
    m_wholeBytes.clear();
    QString failure;
    QImage picture;
    QSize wholeSize;
    try {
        if (!bytes.isEmpty() && !m_ahead.isReady(docId, bytes) && imgView->autoShrink())
            picture = viewer::decodePreviewForViewing(bytes, imgView->viewport()->size(), &wholeSize);
        if (!picture.isNull()) {
            // A large picture shrunk to the window: shown at once from a reduced decoding while
            // the whole one is decoded in the background for zooming and saving.
            m_ahead.prepare(docId, bytes);
            m_wholeKey = docId;
            m_wholeBytes = bytes;
            m_wholeTimer->start();
        } else if (!bytes.isEmpty()) {
            picture = m_ahead.take(docId, bytes);
        }
    } catch (const std::exception &e) {
        // The texts still name the document whose picture failed; the view stays blank.
        failure = QString::fromStdString(e.what());
        picture = {};
        wholeSize = {};
    }
    imgView->setPicture(picture, wholeSize);
    pnLoading->hide();
    if (isVisible())
        imgView->playTransition(from, m_lastEffect);

    setWindowTitle(hasRows() ? viewer::windowCaption(text(*BrowsedList, "caption"), InSelection) : viewer::blankCaption());
    // Every new image starts at the default zoom step, and the buttons and zoom panel follow it.
    ZoomStep = viewer::kDefaultZoomStep;
    enableZoomButtons();
    writeZoomPanel();
    if (hasRows()) {
        sbPanels[1]->setText(viewer::captionDateText(text(*BrowsedList, "caption"), text(*BrowsedList, "custom_date")));
        sbPanels[2]->setText(viewer::shelfMarkText(text(*BrowsedList, "fnum"), text(*BrowsedList, "onum"),
                                                   text(*BrowsedList, "dnum"), text(*BrowsedList, "list")));
    } else {
        sbPanels[1]->clear();
        sbPanels[2]->clear();
    }
    // Deferred to the event loop so the current picture is painted before the neighbours are read
    // from the database.
    if (m_decodeAheadOn)
        QTimer::singleShot(0, this, guarded([this] { decodeNeighbours(); }));
    // Thrown last, after the view, title and panels have been updated for the failing document.
    if (!failure.isEmpty())
        throw Error(failure);
}

QByteArray TPreviewFrm::storedImage(qint64 docId)
{
    // docId is an integer formatted by QString::number, so it goes into the SQL text without
    // quoting.
    store::Result result = m_db->MyServer.query(QStringLiteral("SELECT image FROM photos WHERE doc_id = ")
                                                + QString::number(docId));
    // A missing row and a NULL image both give empty bytes, which the callers treat as no image.
    return result.next() && !result.isNull(0) ? result.bytes(0) : QByteArray();
}

void TPreviewFrm::ensureWholePicture()
{
    m_wholeTimer->stop();
    if (!showsStandIn())
        return;
    const QByteArray bytes = std::exchange(m_wholeBytes, QByteArray());
    try {
        imgView->replacePicture(m_ahead.take(m_wholeKey, bytes));
    } catch (...) {
        imgView->clear();
        throw;
    }
}

void TPreviewFrm::decodeNeighbours()
{
    // Checked again because this call was queued, and the dialog may have been hidden or the list
    // emptied in the meantime.
    if (!isVisible() || !hasRows())
        return;
    const int count = BrowsedList->recordCount();
    const int current = BrowsedList->recNo();
    const int idColumn = BrowsedList->fieldIndex(QStringLiteral("id"));
    // The current id and the next and prior ids are the only ones passed to keepOnly; other
    // decodings held by m_ahead are let go.
    QList<qint64> keep{BrowsedList->valueAt(current, idColumn).toLongLong()};
    for (int row : {viewer::nextRow(current, count), viewer::priorRow(current, count)}) {
        const qint64 id = BrowsedList->valueAt(row, idColumn).toLongLong();
        keep << id;
        // Ids already prepared are not read from the database again.
        if (!m_ahead.contains(id)) {
            // Read here, on the window's thread and connection; the worker sees bytes only.
            const QByteArray bytes = storedImage(id);
            if (!bytes.isEmpty())
                m_ahead.prepare(id, bytes);
        }
    }
    m_ahead.keepOnly(keep);
}

void TPreviewFrm::centreLoadingNotice()
{
    // Resized to its text first, because the text may have changed; the coordinates are in
    // imgView, its parent.
    pnLoading->adjustSize();
    pnLoading->move((imgView->width() - pnLoading->width()) / 2, (imgView->height() - pnLoading->height()) / 2);
    pnLoading->raise();
}

// ---------------------------------------------------------------- opening and closing

void TPreviewFrm::showEvent(QShowEvent *event)
{
    // Only one of the add and remove buttons is shown, depending on which list is browsed.
    btnAdd->setVisible(!InSelection);
    btnRemove->setVisible(InSelection);
    // A slide show never survives a reopening; through the toggled connection, unchecking also
    // runs btnPlayClick.
    btnPlay->setChecked(false);
    tmTimer->stop();
    enableZoomButtons();
    // A spontaneous show, such as a restore from minimising, keeps the current picture. A show
    // from code arms loading for the next activation and centres the dialog on the main window.
    if (!event->spontaneous()) {
        m_showOnActivate = true;
        if (QWidget *main = ui::shared().mainWindow; main && main != this && main->isVisible())
            move(main->geometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

bool TPreviewFrm::event(QEvent *event)
{
    // The base class runs first so the window is already active when loading starts.
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate && m_showOnActivate) {
        // Reset before loading, so later activations, such as switching back to the window, do not
        // reload the image.
        m_showOnActivate = false;
        // Focus goes to the picture so the arrow keys and the other keys reach keyReleaseEvent.
        imgView->setFocus();
        guarded([this] { ShowCurrentImage(); })();
    }
    return handled;
}

void TPreviewFrm::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // A spontaneous hide, such as minimising, keeps the picture and state for when the window
    // returns.
    if (event->spontaneous())
        return;
    // Through the toggled connection this also restores the toolbar, the status bar and the window
    // state.
    btnFullScreen->setChecked(false);
    imgView->clear();
    ZoomStep = viewer::kDefaultZoomStep;
    setWindowTitle(viewer::blankCaption());
    btnPlay->setChecked(false);
    tmTimer->stop();
    m_showOnActivate = false;
    m_wholeTimer->stop();
    m_wholeBytes.clear();
    // ImageQuery does not exist while no data module is set.
    if (ImageQuery)
        ImageQuery->close();
    m_ahead.clear();
}

void TPreviewFrm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Panel 1 takes its width from the window width; the other panels keep the fixed widths set at
    // creation.
    sbPanels[1]->setFixedWidth(viewer::captionPanelWidth(width()));
    if (pnLoading->isVisible())
        centreLoadingNotice();
}

// ---------------------------------------------------------------- navigation

void TPreviewFrm::goTo(int row)
{
    // A negative row means there is nothing to go to and is ignored. setRecNo moves the list's
    // current row, and ImageQuery follows it through the master link.
    if (!hasRows() || row < 0)
        return;
    BrowsedList->setRecNo(row);
    ShowCurrentImage();
}

void TPreviewFrm::btnFirstClick() { goTo(0); }

void TPreviewFrm::btnLastClick()
{
    // recordCount() - 1 is the index of the last row; for example, 10 rows go to row 9.
    if (hasRows())
        goTo(BrowsedList->recordCount() - 1);
}

void TPreviewFrm::btnPrevClick()
{
    if (hasRows())
        goTo(viewer::priorRow(BrowsedList->recNo(), BrowsedList->recordCount()));
}

void TPreviewFrm::btnNextClick()
{
    if (!hasRows())
        return;
    // The timer is stopped while loading so the next interval counts from when this image is
    // shown. It is restarted only if it was running and play is still checked.
    const bool playing = tmTimer->isActive();
    tmTimer->stop();
    goTo(viewer::nextRow(BrowsedList->recNo(), BrowsedList->recordCount()));
    if (playing && btnPlay->isChecked())
        tmTimer->start();
}

// ---------------------------------------------------------------- zoom

void TPreviewFrm::writeZoomPanel() { sbPanels[0]->setText(viewer::zoomText(imgView->zoom())); }

void TPreviewFrm::enableZoomButtons()
{
    // At either end of the zoom steps the matching button is disabled.
    btnZoomOut->setEnabled(viewer::canZoomOut(ZoomStep));
    btnZoomIn->setEnabled(viewer::canZoomIn(ZoomStep));
}

void TPreviewFrm::zoomTo(int step)
{
    // The same step does nothing, so fit mode is not switched off needlessly.
    if (step == ZoomStep)
        return;
    ensureWholePicture();
    ZoomStep = quint8(step);
    btnZoomFit->setChecked(false); // the view stops shrinking to the window
    // Unchecking the button above has already run btnZoomFitClick through the toggled signal; this
    // call sets auto-shrink off again for the case where the button was already unchecked and no
    // signal fired.
    imgView->setAutoShrink(false);
    imgView->setZoom(viewer::zoomPercent(ZoomStep));
    enableZoomButtons();
    writeZoomPanel();
}

void TPreviewFrm::btnZoomInClick() { zoomTo(viewer::zoomedIn(ZoomStep)); }

void TPreviewFrm::btnZoomOutClick() { zoomTo(viewer::zoomedOut(ZoomStep)); }

void TPreviewFrm::btnZoomFitClick()
{
    // Fit mode is applied to the whole picture, and the panel then shows the zoom the view now
    // uses.
    ensureWholePicture();
    imgView->setAutoShrink(btnZoomFit->isChecked());
    writeZoomPanel();
}

void TPreviewFrm::chbApplyFilterClick() { imgView->setSmoothing(chbApplyFilter->isChecked()); }

// ---------------------------------------------------------------- full screen

void TPreviewFrm::btnFullScreenClick()
{
    if (btnFullScreen->isChecked()) {
        pnToolbar->hide();
        sbStatus->hide();
        // The state is saved before switching, so leaving full screen restores what was there
        // before, such as a maximised window. The minimised flag is dropped on entering full
        // screen.
        SavedWindowState = windowState();
        setWindowState((SavedWindowState & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
    } else {
        pnToolbar->show();
        sbStatus->show();
        setWindowState(SavedWindowState & ~Qt::WindowFullScreen);
    }
}

void TPreviewFrm::imgViewDblClick()
{
    // Double-click only leaves full screen; it never enters it.
    if (btnFullScreen->isChecked())
        btnFullScreen->setChecked(false);
}

// ---------------------------------------------------------------- slide show

void TPreviewFrm::btnPlayClick()
{
    // Through the toggled connection this also runs when showEvent or hideEvent unchecks the
    // button.
    if (btnPlay->isChecked())
        tmTimer->start();
    else
        tmTimer->stop();
    // The period slider is visible only while the slide show is on.
    tbPeriod->setVisible(btnPlay->isChecked());
}

void TPreviewFrm::tbPeriodChange() { tmTimer->setInterval(tbPeriod->value() * 1000); }

// A slide-show tick acts exactly like pressing Next, including stopping and restarting the timer.
void TPreviewFrm::tmTimerTimer() { btnNextClick(); }

// ---------------------------------------------------------------- keys

void TPreviewFrm::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // On the press, so that the release does not reach the window below once this one closed.
        if (btnFullScreen->isChecked())
            btnFullScreen->setChecked(false);
        else
            reject();
        event->accept();
        return;
    // These keys are accepted on the press so that QDialog's own handling never sees them; for
    // example, Return and Enter would otherwise press the default button. The action follows on
    // the release.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        event->accept(); // acted on when released
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void TPreviewFrm::keyReleaseEvent(QKeyEvent *event)
{
    // Auto-repeat releases are swallowed, so holding Right steps one image when the key is finally
    // released instead of racing through the list.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    // Plus and minus zoom only when they come from the keypad; the main-keyboard ones are accepted
    // and do nothing.
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Each action is wrapped on its own, in the same way as the button connections.
    const auto act = [](auto handler) { guarded(handler)(); };
    switch (event->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Left: act([this] { btnPrevClick(); }); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right: act([this] { btnNextClick(); }); break;
    case Qt::Key_Home: act([this] { btnFirstClick(); }); break;
    case Qt::Key_End: act([this] { btnLastClick(); }); break;
    case Qt::Key_Plus:
        if (keypad)
            act([this] { btnZoomInClick(); });
        break;
    case Qt::Key_Minus:
        if (keypad)
            act([this] { btnZoomOutClick(); });
        break;
    default: QDialog::keyReleaseEvent(event); return;
    }
    event->accept();
}

// ---------------------------------------------------------------- saving and the selection

void TPreviewFrm::btnSaveClick()
{
    // The picture of the moment the button was pressed, whatever the slide show does meanwhile.
    ensureWholePicture();
    const QImage shown = imgView->picture();
    if (shown.isNull())
        throw Error(QStringLiteral("У этого документа нет изображения: сохранять нечего."));
    // The slide show is paused during the modal dialog. The guard restarts it on any exit,
    // provided it was running, play is still checked and the dialog is still visible.
    const bool playing = tmTimer->isActive();
    tmTimer->stop();
    const auto resume = qScopeGuard([this, playing] {
        if (playing && btnPlay->isChecked() && isVisible())
            tmTimer->start();
    });
    // The suggested file name is built from the shelf-mark and caption panel texts.
    const QString preset = viewer::savePresetName(sbPanels[2]->text(), sbPanels[1]->text());
    QString selected;
    const QString file = Dialogs::instance().saveFile(this, QStringLiteral("Сохранить как"), preset,
                                                      images::qtFileFilter(images::saveFilterText()), &selected);
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    // The name passes through withImageExtension with the selected filter before writing.
    images::writeImageFile(shown, images::withImageExtension(file, selected), viewer::saveCodecParams());
}

void TPreviewFrm::requireSelection() const
{
    // Both callbacks must be linked; if either is missing, the user gets this error.
    if (!addToSelection || !removeFromSelection)
        throw Error(QStringLiteral("Подборка недоступна."));
}

void TPreviewFrm::btnAddClick()
{
    if (!hasRows())
        return;
    requireSelection();
    // The list's own id: a document without an image can be added too.
    addToSelection(BrowsedList->value(QStringLiteral("id")).toString());
}

void TPreviewFrm::btnRemoveClick()
{
    if (!hasRows())
        return;
    requireSelection();
    // The row is read before the removal because removing changes the list. The next row comes
    // from the old row and the new count; for example, removing row 9 of 10 gives
    // rowAfterRemoval(9, 9).
    const int row = BrowsedList->recNo();
    removeFromSelection(BrowsedList->value(QStringLiteral("id")).toLongLong());
    // next is -1 when the list is now empty or when rowAfterRemoval yields no row.
    const int next = hasRows() ? viewer::rowAfterRemoval(row, BrowsedList->recordCount()) : -1;
    if (next < 0) {
        reject(); // nothing left to show
        return;
    }
    goTo(next);
}
