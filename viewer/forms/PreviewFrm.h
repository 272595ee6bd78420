#pragma once

#include "viewer/DecodeAhead.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class ImageView;
class QCheckBox;
class QLabel;
class QSlider;
class QStatusBar;
class QTimer;
class QToolButton;
class TDBMod;
namespace store {
class Dataset;
}

// The image viewer: the full image of the current document of a list (the main list or the
// selection), with zoom, smoothing, full screen, a slide show with transitions, saving and the
// selection buttons. Moving through the viewer moves the list's current row. The pictures next
// to the current one are decoded ahead in the background.
class TPreviewFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPreviewFrm)
public:
    explicit TPreviewFrm(QWidget *parent = nullptr);
    ~TPreviewFrm() override;

    // Binds the viewer to a data module: the image query is made on its connection, linked to
    // its documents list. The running program's module is taken at creation when there is one.
    void setDataModule(TDBMod &db);

    // The list to browse, before exec(): the image query follows it by id -> doc_id. inSelection:
    // the list is the selection's (the remove button shows instead of the add button).
    void setBrowsedList(store::Dataset &list, bool inSelection);
    store::Dataset *browsedList() const { return BrowsedList; }
    bool inSelection() const { return InSelection; }

    // Shows the current row's image with its caption and status texts.
    void ShowCurrentImage();

    int zoomStep() const { return ZoomStep; }
    QString panelText(int panel) const;
    // The transition effect of the last image shown.
    int lastEffect() const { return m_lastEffect; }
    // Draws the random effects (random(n) gives 0..n-1); a uniform generator by default.
    std::function<int(int)> randomEffect;
    // Whether the neighbours of the shown image are decoded ahead (on by default).
    void setDecodeAhead(bool on) { m_decodeAheadOn = on; }
    viewer::DecodeAhead &decodeAhead() { return m_ahead; }
    // True while a quick stand-in is shown for a large picture still being decoded whole.
    bool showsStandIn() const { return !m_wholeBytes.isEmpty(); }

    // The selection that the add and remove buttons work on, linked by the program block:
    // adding takes one id or an ids text, removing one id. Unlinked, the buttons tell the user
    // that the selection is not available.
    std::function<void(const QString &ids)> addToSelection;
    std::function<void(qint64 id)> removeFromSelection;

    // ---- components
    QWidget *pnToolbar;
    QToolButton *btnSave;
    QToolButton *btnAdd;
    QToolButton *btnRemove;
    QToolButton *btnFirst;
    QToolButton *btnPrev;
    QToolButton *btnNext;
    QToolButton *btnLast;
    QToolButton *btnPlay;
    QToolButton *btnZoomOut;
    QToolButton *btnZoomIn;
    QToolButton *btnZoomFit;
    QToolButton *btnFullScreen;
    QSlider *tbPeriod;
    QCheckBox *chbApplyFilter;
    ImageView *imgView;
    QLabel *pnLoading;
    QStatusBar *sbStatus;
    QLabel *sbPanels[3];
    QTimer *tmTimer;

    // ---- handlers
    void btnSaveClick();
    void btnAddClick();
    void btnRemoveClick();
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void btnPlayClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnZoomFitClick();
    void btnFullScreenClick();
    void tbPeriodChange();
    void chbApplyFilterClick();
    void tmTimerTimer();
    void imgViewDblClick();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    QWidget *createToolbar();
    QStatusBar *createStatusBar();
    QToolButton *toolButton(const char *name, const QString &hint, const char *icon, bool toggle = false);
    bool hasRows() const;
    // Raises the error the user reads when the selection is not linked.
    void requireSelection() const;
    void goTo(int row);
    void writeZoomPanel();
    void enableZoomButtons();
    void zoomTo(int step);
    void centreLoadingNotice();
    void decodeNeighbours();
    QByteArray storedImage(qint64 docId);
    // Puts the whole picture in place of the quick stand-in shown for it, waiting for its decoding
    // when that still runs; nothing when no stand-in is shown.
    void ensureWholePicture();

    TDBMod *m_db = nullptr;
    QPointer<store::Dataset> BrowsedList;
    std::unique_ptr<store::Dataset> ImageQuery;
    bool InSelection = false;
    quint8 ZoomStep = 5;
    Qt::WindowStates SavedWindowState;
    bool m_showOnActivate = false;
    int m_lastEffect = 0;
    bool m_decodeAheadOn = true;
    viewer::DecodeAhead m_ahead;
    // The picture whose whole decoding runs while its stand-in is shown.
    qint64 m_wholeKey = 0;
    QByteArray m_wholeBytes;
    QTimer *m_wholeTimer;
};
