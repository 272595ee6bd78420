#pragma once

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class QWidget;
class FieldLinks;
class TNumberEdit;
class PageControl;
class TDBMod;
class TTopicFrm;

namespace store {
class DatasetModel;
}

// The document card: the modal editor of the current row of the documents dataset, with its
// image and its publications.
class TUnitFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUnitFrm)
public:
    explicit TUnitFrm(QWidget *parent = nullptr);
    ~TUnitFrm() override;

    // The data module and the topic chooser the card works with; the running program's unless
    // set (single-window tests set them).
    void setDataModule(TDBMod &db);
    TDBMod &dataModule() const { return db(); }
    void setTopicChooser(TTopicFrm *chooser) { m_topicFrm = chooser; }

    // View-only mode: no saving, no new documents, no topic choice, no image page.
    void setViewOnly(bool viewOnly);
    bool isViewOnly() const { return m_viewOnly; }

    // Card operations.
    void ShowDateMode();
    void RefreshImage();
    bool CheckRequiredFields(bool Silent);

    // The windows of other areas the card opens, linked by the program block.
    // Shows the image viewer over the documents list, from the current document; the card shows
    // the document reached there when it returns.
    std::function<void()> showViewer;
    // Shows the scanning dialog: true when the user chose to scan.
    std::function<bool()> askForScan;
    // Runs the scan that makes a new document of the same unit.
    std::function<void()> scanToNewDocument;

    // ---- components
    PageControl *PageControl1;
    QWidget *tshGeneral;
    QWidget *tshDescription;
    QWidget *tshImage;
    QWidget *tshMore;

    QLineEdit *edFond;
    QLineEdit *edOpis;
    QLineEdit *edUnit;
    TNumberEdit *edLists;
    QCheckBox *chbSide;
    QLineEdit *edSubUnit;
    QPlainTextEdit *edTitle;
    QComboBox *cbMediaType;
    QLineEdit *edTopics;
    QToolButton *btnTopics; // the ellipsis button of edTopics
    QLabel *lblFond;
    QLabel *lblOpis;
    QLabel *lblUnit;
    QLabel *lblTitle;

    QRadioButton *rbExact;
    QRadioButton *rbInExact;
    QRadioButton *rbUnknown;
    QLabel *lblDay;
    QLabel *lblMonth;
    QLabel *lblYear;
    TNumberEdit *edDay;
    TNumberEdit *edMonth;
    TNumberEdit *edYear;
    QLineEdit *edCustomDate;

    QLineEdit *edAuthor;
    QLineEdit *edLocation;
    TNumberEdit *edShotsCount;
    QPlainTextEdit *edAnnotation;
    QLineEdit *edNotes;

    QToolButton *btnOpenPic;
    QToolButton *btnScan;
    QToolButton *btnCopy;
    QToolButton *btnSave;
    QToolButton *btnPrint;
    QToolButton *btnDel;
    QWidget *pnPhoto;
    QLabel *lblNoPhoto; // the panel's caption "Нет фотографии"
    QLabel *imgPhoto;

    QLineEdit *edBuilding;
    QComboBox *edStorage;
    TNumberEdit *edStellage;
    TNumberEdit *edLocker;
    TNumberEdit *edShelf;
    TNumberEdit *edBox;
    QPushButton *btnNewPub;
    QPushButton *btnDelPub;
    QPushButton *btnApplyPub;
    QTableView *grHistory;

    QPushButton *btnPrev;
    QPushButton *btnNext;
    QPushButton *btnSameUnit;
    QToolButton *btnMenu;
    QPushButton *btnOk;
    QPushButton *btnCancel;
    QMenu *pmNewDoc;
    QAction *pmiCopyBase;
    QAction *pmiCopyAll;
    QAction *pmiBlank;

    // ---- handlers
    void FormShow();
    void FormClose();
    void shelfMarkExit(QLineEdit *edit);
    void rbDateClick();
    void edTopicsButtonClick();
    void btnOkClick();
    void btnCancelClick();
    bool PageControl1Changing();
    void PageControl1Change(int index);
    void btnPrevClick();
    void btnNextClick();
    void btnSameUnitClick();
    void pmNewDocItemClick(QAction *item);
    void btnMenuClick();
    void btnOpenPicClick();
    void btnScanClick();
    void btnCopyClick();
    void btnSaveClick();
    void btnPrintClick();
    void btnDelClick();
    void imgPhotoDblClick();
    void btnNewPubClick();
    void btnDelPubClick();
    void btnApplyPubClick();
    void grHistoryExit();

protected:
    void showEvent(QShowEvent *event) override;
    void reject() override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Previous or next document, saving a pending edit first.
    void moveBy(int step);
    // Saves the publication row being edited; false (with the error shown) when it cannot be.
    bool savePendingPublication();
    bool publicationRowIsBlank() const;
    bool m_closing = false; // the card is on its way out: leaving an edit changes nothing
    QWidget *createGeneralPage();
    QWidget *createDescriptionPage();
    QWidget *createImagePage();
    QWidget *createMorePage();
    QWidget *createBottomRow();
    void bindControls();
    void showDocument(); // caption, date mode and topics of the current row
    bool okCheck();
    void showDateEdits();
    TDBMod &db() const;
    TTopicFrm *topicChooser() const;
    void focusChanged(QWidget *old, QWidget *now);
    void fitHistoryColumns();
    void arrangeFocusOrder();
    // The topography's columns all as wide as its widest label, in the font of the moment.
    void equalTopographyColumns();
    QGridLayout *m_topography = nullptr;

    TDBMod *m_db = nullptr;
    TTopicFrm *m_topicFrm = nullptr;
    FieldLinks *m_links = nullptr;
    store::DatasetModel *m_historyModel = nullptr;
    bool m_viewOnly = false;
    int m_shownPage = 0; // the page shown before a change, so its hiding can be handled
};
