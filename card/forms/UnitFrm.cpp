/*
 * Runs the modal document card over the current row of the documents dataset, spread over four
 * pages plus a row of navigation and save buttons. FieldLinks ties the edits to the documents
 * dataset, and a DatasetModel shows the history dataset as the publications grid, whose current
 * row follows the dataset's current row both ways. Each showing resets to the first page and
 * reloads the row. Page changes pass through PageControl1Changing, which saves a pending
 * publication, normalises a half-typed shelf mark and posts a still-inserted row.
 * PageControl1Change then opens or closes the datasets of the page entered or left. OK, Cancel,
 * moving and new documents all save the pending publication first, so its row never outlives the
 * document it was typed for.
 */
#include "card/forms/UnitFrm.h"

#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/NumberEdit.h"
#include "ui/PlzWaitFrm.h"
#include "ui/Shared.h"
#include "card/forms/BitmapPrint.h"
#include "card/forms/FieldLinks.h"
#include "card/forms/PageControl.h"
#include "card/forms/RequiredFields.h"
#include "card/forms/TopicFrm.h"
#include "images/ImageCodec.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "store/DatasetModel.h"
#include "store/Error.h"
#include "store/RecordRules.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>


TUnitFrm::TUnitFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnitFrm"));
    setWindowTitle(QStringLiteral("Карточка документа"));
    setProperty("HelpContext", 1090);
    resize(520, 470);

    PageControl1 = new PageControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tshGeneral = createGeneralPage();
    tshDescription = createDescriptionPage();
    tshImage = createImagePage();
    tshMore = createMorePage();
    PageControl1->addTab(tshGeneral, QStringLiteral("Основное"));
    PageControl1->addTab(tshDescription, QStringLiteral("Описание"));
    PageControl1->addTab(tshImage, QStringLiteral("Изображение"));
    PageControl1->addTab(tshMore, QStringLiteral("Дополнительно"));
    // PageControl asks this hook before it switches pages, and a false answer keeps the current
    // page.
    PageControl1->canChange = [this] { return PageControl1Changing(); };
    connect(PageControl1, &PageControl::currentChanged, this, [this](int index) { guarded([&] { PageControl1Change(index); })(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(createBottomRow());
    arrangeFocusOrder();

    // Form creation: the year cannot lie in the future.
    edYear->setRange(1, QDate::currentDate().year());

    // The watch is application-wide, so focus leaving the publications grid for any widget
    // (including another window) applies the row being edited.
    connect(qApp, &QApplication::focusChanged, this, &TUnitFrm::focusChanged);
    if (TDBMod *db = ui::shared().dataModule)
        setDataModule(*db);
}

TUnitFrm::~TUnitFrm() = default;

void TUnitFrm::setDataModule(TDBMod &db)
{
    // Setting the same module again returns early, so the links, the model and the signal
    // connections are not built a second time.
    if (m_db == &db)
        return;
    m_db = &db;
    // The links are rebuilt against the new module's documents dataset, and bindControls registers
    // every control with them again.
    delete m_links;
    m_links = new FieldLinks(db.myDocs, this);
    bindControls();

    // The old model goes with its own modelReset connection; a model is built with three named
    // columns.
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
                // The row check stops a loop. For example, a click on grid row 3 while the dataset
                // is on row 1 calls setRecNo(3); the dataset's currentChanged then runs follow,
                // which finds the grid already on 3 and does nothing.
                if (current.isValid() && m_db->myHistory.isOpen() && current.row() != m_db->myHistory.recNo())
                    guarded([&] { m_db->myHistory.setRecNo(current.row()); })();
            });
    // Moves the grid to the dataset's row and keeps the column. With no current index the column
    // is -1, so std::max picks column 0.
    auto follow = [this] {
        const int row = m_db->myHistory.isOpen() ? m_db->myHistory.recNo() : -1;
        if (row >= 0 && grHistory->currentIndex().row() != row)
            grHistory->setCurrentIndex(m_historyModel->index(row, std::max(0, grHistory->currentIndex().column())));
    };
    connect(&db.myHistory, &store::Dataset::currentChanged, this, follow);
    // A model reset clears the grid's current index, so it is put back on the dataset's row.
    connect(m_historyModel, &QAbstractItemModel::modelReset, this, follow);
}

void TUnitFrm::bindControls()
{
    // Texts no longer than their columns hold.
    const QList<QPair<QLineEdit *, int>> limits = {{edFond, 50},    {edOpis, 50},      {edUnit, 50},
                                                   {edSubUnit, 50}, {edCustomDate, 100}, {edAuthor, 255},
                                                   {edLocation, 255}, {edBuilding, 100}, {edNotes, 65535}};
    for (const auto &[edit, length] : limits)
        edit->setMaxLength(length);
    edStorage->lineEdit()->setMaxLength(20);

    // Binds each control to its column by kind: text, number, lookup, check box with its two
    // stored values, or editable combo text.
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

TDBMod &TUnitFrm::db() const { return ui::dataModule(m_db); }

// A chooser set through setTopicChooser wins; otherwise the program's shared one is used, which
// may be null, and edTopicsButtonClick checks for that.
TTopicFrm *TUnitFrm::topicChooser() const
{
    if (m_topicFrm)
        return m_topicFrm;
    return ui::shared().topicFrm;
}

void TUnitFrm::setViewOnly(bool viewOnly)
{
    m_viewOnly = viewOnly;
    btnSameUnit->setVisible(!viewOnly);
    btnMenu->setVisible(!viewOnly);
    btnOk->setVisible(!viewOnly);
    btnCancel->setText(viewOnly ? QStringLiteral("Закрыть") : QStringLiteral("Отмена"));
    btnTopics->setVisible(!viewOnly);
    // Both the tab and the page are disabled, so the page's commands stay off even if the page is
    // shown some other way.
    PageControl1->setTabEnabled(PageControl1->indexOf(tshImage), !viewOnly);
    tshImage->setEnabled(!viewOnly);
    // The publications stay readable; the commands that would change them are off.
    for (QWidget *w : std::initializer_list<QWidget *>{btnNewPub, btnDelPub, btnApplyPub})
        w->setEnabled(!viewOnly);
    // View-only leaves the grid with no edit triggers; otherwise a double click, the edit key or
    // any typed key starts editing a cell.
    grHistory->setEditTriggers(viewOnly ? QAbstractItemView::NoEditTriggers : QAbstractItemView::DoubleClicked
                                                                                  | QAbstractItemView::EditKeyPressed
                                                                                  | QAbstractItemView::AnyKeyPressed);
}

// ---------------------------------------------------------------- showing and closing

void TUnitFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system (such as restoring a minimised window),
    // so only a showing the program asks for resets the card.
    if (!event->spontaneous())
        guarded([this] { FormShow(); })();
}

void TUnitFrm::FormShow()
{
    // Clearing the flag left by reject lets shelf-mark normalisation on focus-out work again.
    m_closing = false;
    PageControl1->setCurrentIndex(0);
    // m_shownPage is set directly, so it is 0 whether or not the switch to page 0 was reported as
    // a change.
    m_shownPage = 0;
    // m_links is null until a data module is set.
    if (m_links)
        m_links->refresh();
    showDocument();
    // Every opening starts at the first field, wherever the last one was left.
    edFond->setFocus(Qt::OtherFocusReason);
}

void TUnitFrm::showDocument()
{
    setWindowTitle(db().DocumentTitle());
    edTopics->setText(db().TopicListText());
    ShowDateMode();
}

// "Отмена", Esc and the close box alike: pending changes are discarded, a new row dropped.
void TUnitFrm::reject()
{
    // The flag goes up before cancel, so focus leaving a shelf-mark edit while the card closes
    // writes nothing into the row being dropped.
    m_closing = true;
    guarded([this] {
        if (m_db)
            m_db->myDocs.cancel();
    })();
    // FormClose still applies a publication row when the card closes on the More page;
    // publications live in their own dataset and are kept even on cancel.
    FormClose();
    QDialog::reject();
}

void TUnitFrm::FormClose()
{
    guarded([this] {
        if (!m_db)
            return;
        // Only the More page can hold a pending publication row, and its pending row is applied
        // before history is closed.
        if (m_shownPage == PageControl1->indexOf(tshMore))
            btnApplyPubClick();
    })();
    // Closing history and photos makes the next showing open them fresh for whatever document is
    // current then.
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
    // A publication that cannot be saved keeps the card open on the More page, and the document is
    // not posted.
    if (!savePendingPublication())
        return;
    store::Dataset &docs = db().myDocs;
    // The documents row is checked and posted only while it is being edited or inserted; a browsed
    // row closes as it is.
    if (docs.state() == store::DatasetState::Edit || docs.state() == store::DatasetState::Insert) {
        if (!okCheck())
            return;
        docs.post();
    }
    store::Dataset &photos = db().myPhotos;
    // Photos are posted on their own after the documents row, so a photo edit is kept even when
    // the document itself was not changed.
    if (photos.state() == store::DatasetState::Edit || photos.state() == store::DatasetState::Insert)
        photos.post();
    FormClose();
    QDialog::accept();
}

// ---------------------------------------------------------------- shelf mark and date

void TUnitFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        // The page's own topic where it has one, else the card's.
        const QVariant page = PageControl1->currentWidget()->property("HelpContext");
        // A page without its own HelpContext property falls back to the card's, 1090.
        const int topic = page.isValid() ? page.toInt() : property("HelpContext").toInt();
        guarded([this, topic] {
            showHelpTopic(this, db().ProgramDir, topic);
        })();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TUnitFrm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus leaving any of the three shelf-mark edits normalises its text, but only while the card
    // is visible and not closing.
    if (event->type() == QEvent::FocusOut && (watched == edFond || watched == edOpis || watched == edUnit)
        && isVisible() && !m_closing) {
        auto *edit = static_cast<QLineEdit *>(watched);
        guarded([this, edit] { shelfMarkExit(edit); })();
    } else if (event->type() == QEvent::Resize && watched == grHistory->viewport()) {
        // Grid viewport resizes and font changes of the topography's parent re-fit the column
        // widths to the new size.
        fitHistoryColumns();
    } else if (event->type() == QEvent::FontChange && m_topography && watched == m_topography->parentWidget()) {
        equalTopographyColumns();
        fitHistoryColumns();
    }
    return QDialog::eventFilter(watched, event);
}

void TUnitFrm::shelfMarkExit(QLineEdit *edit)
{
    // The part is chosen by which edit it is; any other edit would count as Unit, but every caller
    // passes only these three.
    const records::ShelfMarkPart part = edit == edFond   ? records::ShelfMarkPart::Fond
                                        : edit == edOpis ? records::ShelfMarkPart::Opis
                                                         : records::ShelfMarkPart::Unit;
    const QString normal = records::ShelfMarkNormalForm(edit->text(), part);
    // When the text is already normal or the edit is read-only, nothing is written to the row.
    if (normal == edit->text() || edit->isReadOnly())
        return;
    edit->setText(normal);
    const QString column = edit == edFond ? QStringLiteral("fnum") : edit == edOpis ? QStringLiteral("onum")
                                                                                     : QStringLiteral("dnum");
    // The row receives the same normal form the edit now shows.
    db().myDocs.setValue(column, normal);
}

void TUnitFrm::ShowDateMode()
{
    QString mode;
    // With no module, a closed or an empty dataset, the mode stays empty and reads as unknown.
    if (m_db && m_db->myDocs.isOpen() && !m_db->myDocs.isEmpty())
        mode = m_db->myDocs.value(QStringLiteral("date_func")).toString();
    // "=" is an exact date and "!" an inexact one; anything else, "N" included, is unknown.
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
    // An exact date shows day, month and year, and an inexact one shows only the free text; for an
    // unknown date both are hidden.
    const bool exact = rbExact->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{lblDay, lblMonth, lblYear, edDay, edMonth, edYear})
        w->setVisible(exact);
    edCustomDate->setVisible(rbInExact->isChecked());
}

void TUnitFrm::rbDateClick()
{
    showDateEdits();
    store::Dataset &docs = db().myDocs;
    // The row goes into edit before the code is written; rbDateClick writes "=", "!" or "N", which
    // ShowDateMode reads back to the same button.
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
    store::Dataset &docs = db().myDocs;
    const QString current = docs.value(QStringLiteral("topic_list")).toString();
    // Preset with the row's own list, so OK without a change returns equal codes.
    chooser->presetTopics(current);
    // A cancel or an unchanged list leaves the row untouched and never puts it into edit.
    if (chooser->exec() != QDialog::Accepted || chooser->TopicCodes == current)
        return;
    docs.edit();
    docs.setValue(QStringLiteral("topic_list"), chooser->TopicCodes);
    edTopics->setText(chooser->TopicNames);
}

// ---------------------------------------------------------------- pages

bool TUnitFrm::PageControl1Changing()
{
    // A publication row that cannot be saved keeps its page open, with the row as typed.
    if (PageControl1->currentWidget() == tshMore && !savePendingPublication())
        return false;
    // A tab click does not take the focus: the shelf mark being typed gets its normal form first.
    if (auto *edit = qobject_cast<QLineEdit *>(focusWidget()); edit && (edit == edFond || edit == edOpis || edit == edUnit))
        shelfMarkExit(edit);
    // Only an inserted row is posted on a page change, after a required-field check that reports
    // what is missing; a row in edit stays in edit.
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
    // The page being left is kept before m_shownPage moves on, so its closing can be handled
    // below.
    const int previous = m_shownPage;
    m_shownPage = index;
    if (!m_db)
        return;
    if (previous == PageControl1->indexOf(tshMore) && index != previous)
        m_db->myHistory.close(); // its row was saved before the page could change
    // Entering the image page reloads the image; entering the More page opens the publications.
    if (index == PageControl1->indexOf(tshImage))
        RefreshImage();
    else if (index == PageControl1->indexOf(tshMore))
        m_db->myHistory.open();
}

// ---------------------------------------------------------------- moving and new documents

void TUnitFrm::btnPrevClick() { moveBy(-1); }

void TUnitFrm::btnNextClick() { moveBy(1); }

void TUnitFrm::moveBy(int step)
{
    if (!savePendingPublication())
        return;
    store::Dataset &docs = db().myDocs;
    docs.checkBrowseMode(); // a pending edit is saved even when there is nowhere to go
    docs.setRecNo(docs.recNo() + step);
    showDocument();
    // Only a visible image page is reloaded here; the other pages reload when they are entered.
    if (PageControl1->currentWidget() == tshImage)
        RefreshImage();
}

void TUnitFrm::btnSameUnitClick()
{
    store::Dataset &docs = db().myDocs;
    // A pending edit is posted after the required-field check; a failed check leaves the card on
    // the current document.
    if (docs.state() == store::DatasetState::Edit || docs.state() == store::DatasetState::Insert) {
        if (!CheckRequiredFields(false))
            return;
        docs.post();
    }
    PageControl1->setCurrentIndex(0);
    // The two menu items decide whether the new document copies the base fields, all of them, or
    // neither.
    db().NewDocument(pmiCopyBase->isChecked(), pmiCopyAll->isChecked());
    showDocument();
    // A new document starts with no photo, so the image is cleared without reloading it.
    imgPhoto->clear();
    imgPhoto->hide();
    lblNoPhoto->show();
}

void TUnitFrm::pmNewDocItemClick(QAction *item)
{
    // The item is checked before the call, so btnSameUnitClick reads it as the current choice.
    item->setChecked(true);
    btnSameUnitClick();
}

// Pops the menu just under the new-document button.
void TUnitFrm::btnMenuClick() { pmNewDoc->popup(btnSameUnit->mapToGlobal(QPoint(0, btnSameUnit->height()))); }

// ---------------------------------------------------------------- image page

void TUnitFrm::RefreshImage()
{
    store::Dataset &thumbs = db().MyThumbs;
    // The thumbnails open on first use; an open but empty dataset is refreshed, since a photo may
    // have arrived, while an open non-empty one is kept as it is.
    if (!thumbs.isOpen())
        thumbs.open();
    else if (thumbs.isEmpty())
        thumbs.refresh();
    const bool has = !thumbs.isEmpty();
    imgPhoto->clear();
    // The commands stay off while the picture loads and come on only when there is one.
    for (QToolButton *b : {btnPrint, btnCopy, btnDel, btnSave})
        b->setEnabled(false);
    if (has)
        imgPhoto->setPixmap(QPixmap::fromImage(GetThumbnail(db())));
    imgPhoto->setVisible(has);
    lblNoPhoto->setVisible(!has);
    for (QToolButton *b : {btnPrint, btnCopy, btnDel, btnSave})
        b->setEnabled(has);
    imgPhoto->update();
}

void TUnitFrm::btnOpenPicClick()
{
    const QString file = Dialogs::instance().openFile(this, QStringLiteral("Открыть"), QString(),
                                                          images::qtFileFilter(images::photoFilterText()));
    // An empty name means the dialog was cancelled.
    if (file.isEmpty())
        return;
    StoreImageFile(db(), file);
    store::Dataset &thumbs = db().MyThumbs;
    // A dataset not yet open is opened by RefreshImage instead.
    if (thumbs.isOpen())
        thumbs.refresh();
    RefreshImage();
}

void TUnitFrm::btnScanClick()
{
    const ui::SharedWindows &shared = ui::shared();
    // Both hooks are optional; without askForScan the button does nothing.
    if (!askForScan || !askForScan())
        return;
    {
        // The notice lives only inside this block, so it ends before the document and image are
        // shown again.
        std::unique_ptr<WaitNotice> notice;
        if (shared.plzWaitFrm)
            notice = std::make_unique<WaitNotice>(
                *shared.plzWaitFrm, QStringLiteral("Сканирование и обработка изображения,\r\nпожалуйста подождите ..."));
        if (scanToNewDocument)
            scanToNewDocument();
    }
    showDocument();
    RefreshImage();
}

void TUnitFrm::btnCopyClick()
{
    const QPixmap picture = imgPhoto->pixmap();
    // With no photo the pixmap is null, and the clipboard is left as it was.
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture.toImage());
}

void TUnitFrm::btnSaveClick()
{
    // The file name is proposed from the shelf mark and the sheet count.
    const QString preset = images::imageFileBaseName(edFond->text(), edOpis->text(), edUnit->text(), edLists->text());
    QString selected;
    const QString file = Dialogs::instance().saveFile(this, QStringLiteral("Сохранить как"), preset,
                                                      images::qtFileFilter(images::saveFilterText()), &selected);
    if (file.isEmpty())
        return;
    // The extension follows the filter the user chose in the dialog.
    const QString target = images::withImageExtension(file, selected);
    SaveImageToFile(db(), target);
    // Opens the folder holding the saved file.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(target).absolutePath()));
}

void TUnitFrm::btnPrintClick()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!Dialogs::instance().printerSetup(this, printer))
        return;
    store::Dataset &photos = db().myPhotos;
    if (!photos.isOpen())
        photos.open();
    // An empty image is BitmapPrint's own refusal, not a decoding error.
    QImage bitmap;
    // The stored image is decoded only when there is one; otherwise an empty image goes to
    // BitmapPrint.
    const QByteArray stored = photos.isEmpty() ? QByteArray() : photos.value(QStringLiteral("image")).toByteArray();
    if (!stored.isEmpty())
        bitmap = images::decodeImage(stored);
    const QString title = db().myDocs.value(QStringLiteral("caption")).toString();
    if (!BitmapPrint(printer, bitmap, 1, true, false, true, 300, title))
        Dialogs::instance().message(QStringLiteral("Не удалось напечатать изображение."), ui::applicationTitle(),
                                    Dialogs::Icon::Error);
}

void TUnitFrm::btnDelClick()
{
    // The confirmation defaults to No.
    if (!Dialogs::instance().confirm(QStringLiteral("Удалить фотографию?"), QStringLiteral("Подтверждение удаления"),
                                     Dialogs::Icon::Warning, QMessageBox::No))
        return;
    store::Dataset &thumbs = db().MyThumbs;
    // The photo is deleted by the document id of the current thumbnail row, and both image
    // datasets are reloaded if open.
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
    // Without a linked viewer the double click does nothing.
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
    // A document with no id (a new row not yet saved) cannot take publications, and the refusal is
    // thrown for the caller to show.
    if (!db().myDocs.isOpen() || db().myDocs.isEmpty() || db().myDocs.value(QStringLiteral("id")).isNull())
        throw Error(QStringLiteral("Документ ещё не сохранён: публикацию можно добавить после его сохранения."));
    store::Dataset &history = db().myHistory;
    // Appends a row, then puts the grid on its first cell and starts editing it, so typing goes
    // straight in.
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
    // An inserted row with nothing in it is dropped, not stored.
    if (history.state() == store::DatasetState::Insert && publicationRowIsBlank()) {
        // Nothing was put in (or a refused date was all): no empty row is stored.
        history.cancel();
        return;
    }
    if (history.state() == store::DatasetState::Edit || history.state() == store::DatasetState::Insert)
        history.post();
}

bool TUnitFrm::publicationRowIsBlank() const
{
    const store::Dataset &history = db().myHistory;
    // Blank means each of the three columns is null or only whitespace. For example, notes "  "
    // with the other two null counts as blank.
    for (const char *column : {"p_date", "publication", "notes"}) {
        const QVariant v = history.value(QLatin1String(column));
        if (!v.isNull() && !v.toString().trimmed().isEmpty())
            return false;
    }
    return true;
}

bool TUnitFrm::savePendingPublication()
{
    // Errors from posting arrive as exceptions and become a false result.
    try {
        btnApplyPubClick();
        return true;
    } catch (const std::exception &e) {
        // The row stays as typed, on its page, for the user to mend.
        showUnhandledError(e);
        // The card moves to the More page only when it is not already there.
        if (PageControl1->currentWidget() != tshMore)
            PageControl1->setCurrentWidget(tshMore);
        return false;
    }
}

void TUnitFrm::grHistoryExit() { btnApplyPubClick(); }

void TUnitFrm::focusChanged(QWidget *old, QWidget *now)
{
    // isAncestorOf counts the grid's cell editors, so moving between an editor and its grid is not
    // leaving it.
    const auto inGrid = [this](QWidget *w) { return w && (w == grHistory || grHistory->isAncestorOf(w)); };
    if (inGrid(old) && !inGrid(now) && m_db)
        guarded([this] { grHistoryExit(); })();
}
