/*
 * The scanning dialog: it lists SANE devices when shown, opens the chosen one, takes a 75-dpi
 * preview and lets the user turn it and select an area, then turns these choices into a
 * ScanRequest. FormShow runs after the window is painted, refreshes the device list and starts a
 * preview at once. device() keeps one open handle in m_device and reuses it while the same device
 * stays selected. Closing while a preview runs sets m_stop and retries until the device has let
 * go. ScanToNewDocument takes the kept handle over, so each handle serves one scan only.
 */
#include "intake/forms/ScanFrm.h"

#include "intake/Sane.h"
#include "intake/forms/ScanOptionsDlg.h"
#include "intake/forms/ScanPreview.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {
constexpr int kHelpTopic = 1120;

// Also the placeholder item without data, and the text of the error that device() and
// ScanToNewDocument throw when there is no device.
const QString kNoScanner = QStringLiteral("Сканер не подключен");

// Keeps the windows painted during a scan and turns Esc into a request to stop; every other key
// and click waits, so nothing else starts while the device is busy.
class ScanInterruption final : public QObject
{
public:
    // Installed on the application, so it sees the events of every window, not only this dialog's.
    explicit ScanInterruption(bool &stop) : m_stop(stop) { qApp->installEventFilter(this); }
    ~ScanInterruption() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                m_stop = true;
            // Esc is swallowed too, so it reaches no window once it has set the stop flag.
            return true;
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
            return true;
        default:
            // Paint, timer and other events pass, which keeps the windows drawn while
            // processEvents runs.
            return false;
        }
    }

private:
    bool &m_stop;
};
} // namespace

TScanFrm::TScanFrm(QWidget *parent)
    : QDialog(parent), lblScannerSelect(new QLabel(QStringLiteral("Выберите сканер"), this)),
      cbSource(new QComboBox(this)), rgDPI(new QGroupBox(QStringLiteral("Качество"), this)),
      dpiItems(new QButtonGroup(this)), CheckBox1(new QCheckBox(QStringLiteral("Дополнительная обработка"), this)),
      GroupBox1(new QGroupBox(QStringLiteral("Повернуть"), this)), btnRotateCCW(new QToolButton(GroupBox1)),
      btnRotateCW(new QToolButton(GroupBox1)), imgPrev(new ScanPreview(this)),
      chbDriverUI(new QCheckBox(QStringLiteral("Использовать интерфейс сканера"), this)),
      btnPreview(new QPushButton(QStringLiteral("Пред. просмотр"), this)),
      btnOk(new QPushButton(QStringLiteral("ОК"), this)), btnCancel(new QPushButton(QStringLiteral("Отмена"), this))
{
    setObjectName(QStringLiteral("ScanFrm"));
    setWindowTitle(QStringLiteral("Сканирование"));
    setMinimumSize(535, 550);
    setProperty("HelpContext", kHelpTopic);

    lblScannerSelect->setObjectName(QStringLiteral("lblScannerSelect"));
    lblScannerSelect->setBuddy(cbSource);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    // Shown until FormShow fills the list.
    cbSource->addItem(kNoScanner);
    cbSource->setAccessibleName(lblScannerSelect->text());

    rgDPI->setObjectName(QStringLiteral("rgDPI"));
    auto *dpiLayout = new QVBoxLayout(rgDPI);
    const QStringList dpiTexts{QStringLiteral("Плакат A4+ (150 dpi)"), QStringLiteral("Фото, стандарт (300 dpi)"),
                               QStringLiteral("Фото, высокое (600 dpi)"), QStringLiteral("Фото, наилучшее (1200 dpi)"),
                               QStringLiteral("Пленка (2400 dpi)")};
    for (int i = 0; i < dpiTexts.size(); ++i) {
        auto *item = new QRadioButton(dpiTexts[i], rgDPI);
        // Button ids 0..4 are the items that scanDpiForItem turns into 150..2400 dpi.
        dpiItems->addButton(item, i);
        dpiLayout->addWidget(item);
    }
    dpiItems->button(1)->setChecked(true);

    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setToolTip(QStringLiteral("Удаление шумов, растра, наведение резкости"));

    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    btnRotateCCW->setObjectName(QStringLiteral("btnRotateCCW"));
    btnRotateCCW->setText(QStringLiteral("↺"));
    btnRotateCCW->setToolTip(QStringLiteral("Повернуть против часовой стрелки"));
    btnRotateCCW->setAccessibleName(btnRotateCCW->toolTip());
    btnRotateCW->setObjectName(QStringLiteral("btnRotateCW"));
    btnRotateCW->setText(QStringLiteral("↻"));
    btnRotateCW->setToolTip(QStringLiteral("Повернуть по часовой стрелке"));
    btnRotateCW->setAccessibleName(btnRotateCW->toolTip());
    auto *rotateLayout = new QHBoxLayout(GroupBox1);
    rotateLayout->addWidget(btnRotateCCW);
    rotateLayout->addWidget(btnRotateCW);

    imgPrev->setObjectName(QStringLiteral("imgPrev"));
    chbDriverUI->setObjectName(QStringLiteral("chbDriverUI"));
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    auto *left = new QVBoxLayout;
    left->addWidget(lblScannerSelect);
    left->addWidget(cbSource);
    left->addWidget(rgDPI);
    left->addWidget(CheckBox1);
    left->addWidget(GroupBox1);
    left->addStretch(1);
    left->addWidget(chbDriverUI);
    left->addWidget(btnPreview);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(imgPrev, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(btnPreview, &QPushButton::clicked, this, guarded([this] { btnPreviewClick(); }));
    connect(btnRotateCCW, &QToolButton::clicked, this, guarded([this] { btnRotateCCWClick(); }));
    connect(btnRotateCW, &QToolButton::clicked, this, guarded([this] { btnRotateCWClick(); }));
    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Held as replaceable functions; the defaults list the SANE devices and show the device's
    // options dialog, where accepting means go on.
    listDevices = [] { return sane::devices(); };
    showDriverDialog = [this](sane::Device &device) {
        TScanOptionsDlg dialog(device, this);
        return dialog.exec() == QDialog::Accepted;
    };
}

TScanFrm::~TScanFrm() = default;

void TScanFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The last session's page is not shown as if it were on the glass now.
    imgPrev->setPicture({});
    // Centred on the screen the dialog is on.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // After the window is on screen, so the preview's progress is painted over it.
    QTimer::singleShot(0, this, guarded([this] { FormShow(); }));
}

void TScanFrm::FormShow()
{
    // The previous session's handle is closed before the devices are listed again.
    m_device.reset();
    cbSource->clear();
    QList<sane::DeviceInfo> found;
    {
        // Network scanners can take a few seconds to answer.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restore
        {
            // The wait cursor is restored however the block ends, including on an exception other
            // than Error.
            ~Restore() { QApplication::restoreOverrideCursor(); }
        } restore;
        try {
            found = listDevices();
        } catch (const Error &) {
            found.clear(); // SANE itself missing counts as no scanner
        }
    }
    for (const sane::DeviceInfo &d : found)
        cbSource->addItem(d.label, d.name);
    cbSource->setEnabled(true);
    if (found.isEmpty()) {
        cbSource->addItem(kNoScanner);
        btnPreview->setEnabled(false);
        btnOk->setEnabled(false);
        Dialogs::instance().message(
            QStringLiteral("Не обнаружено ни одного сканера, подключенного к компьютеру!\r\n"
                           "Убедитесь, что сканер включен, а также проверьте его подключение к компьютеру"),
            QStringLiteral("Внимание"), Dialogs::Icon::Warning);
        return;
    }
    btnPreview->setEnabled(true);
    btnOk->setEnabled(true);
    PreviewRotation = 0;
    setWindowTitle(QStringLiteral("Настройте параметры сканирования"));
    // The device used last is selected again if it is still listed; otherwise the first one is.
    const int last = m_lastDevice.isEmpty() ? -1 : cbSource->findData(m_lastDevice);
    cbSource->setCurrentIndex(last >= 0 ? last : 0);
    // A preview is taken at once, which also opens the device.
    btnPreviewClick();
}

sane::Device &TScanFrm::device()
{
    const QString name = cbSource->currentData().toString();
    // The placeholder item has no data, so an empty name is the no-scanner case.
    if (name.isEmpty())
        throw Error(kNoScanner);
    // The handle is reused while the same device stays selected; choosing another closes the old
    // handle before the new one opens.
    if (!m_device || m_device->name() != name) {
        m_device.reset();
        m_device = std::make_unique<sane::Device>(name);
    }
    m_lastDevice = name;
    return *m_device;
}

void TScanFrm::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *w : std::initializer_list<QWidget *>{cbSource, btnPreview, btnOk, btnRotateCCW, btnRotateCW, rgDPI})
        w->setEnabled(!busy);
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TScanFrm::btnPreviewClick()
{
    // A preview that is already running is not started again; its processEvents can deliver a
    // second click.
    if (m_busy)
        return;
    // Opened before setBusy, so a throw here leaves the controls as they were.
    sane::Device &scanner = device();
    setBusy(true);
    // Cleared so that a stop from an earlier run does not end this preview at once.
    m_stop = false;
    // Re-enables the controls however the preview ends, including on a throw from the device.
    struct Done
    {
        TScanFrm *form;
        ~Done() { form->setBusy(false); }
    } done{this};
    imgPrev->setPicture({});
    scanner.setColourMode();
    // The device reports the resolution it actually took; that value, not 75, later converts
    // preview pixels to millimetres.
    m_previewDpi = scanner.setResolution(scanning::kPreviewDpi);
    const QRectF full = scanner.fullArea();
    // Selections are counted from this corner of the glass.
    m_previewOrigin = full.topLeft();
    if (!full.isEmpty())
        scanner.setArea(full);
    // Cancel stays live during the preview: it stops the device and closes the dialog.
    const QImage picture = scanner.acquire([this](double) {
        QApplication::processEvents();
        return !m_stop;
    });
    imgPrev->setPicture(picture);
    // A fresh preview is unturned, so the rotation starts again at 0.
    PreviewRotation = 0;
}

void TScanFrm::btnRotateCCWClick()
{
    // A selection would no longer match the turned picture, so it is dropped.
    imgPrev->clearSelection();
    imgPrev->setPicture(scanning::rotatePicture(imgPrev->picture(), 90));
    PreviewRotation = qint16(scanning::rotatedCounterClockwise(PreviewRotation));
}

void TScanFrm::btnRotateCWClick()
{
    imgPrev->clearSelection();
    imgPrev->setPicture(scanning::rotatePicture(imgPrev->picture(), -90));
    PreviewRotation = qint16(scanning::rotatedClockwise(PreviewRotation));
}

void TScanFrm::btnOkClick()
{
    // checkedId is −1 when no item is checked; that case is treated as item 0, which is 150 dpi.
    ScanDpi = quint16(scanning::scanDpiForItem(std::max(0, dpiItems->checkedId())));
    UseArea = imgPrev->hasSelection();
    if (UseArea) {
        // The shown picture is already turned, so its size is the rotated one that the mapping
        // expects.
        const scanning::ScanArea area =
            scanning::areaInScannerOrientation(imgPrev->selection(), imgPrev->picture().size(), PreviewRotation);
        AreaLeft = quint16(area.left);
        AreaRight = quint16(area.right);
        AreaTop = quint16(area.top);
        AreaBottom = quint16(area.bottom);
        setWindowTitle(QStringLiteral("Обработка изображения. Пожалуйста, подождите..."));
    }
    accept();
}

void TScanFrm::done(int result)
{
    // While a preview reads, done cannot close at once: m_stop makes the acquire callback return
    // false, and done is posted again until setBusy(false) has run.
    if (m_busy) {
        // Stop the preview first; the dialog closes once the device has let go.
        m_stop = true;
        QTimer::singleShot(0, this, [this, result] { done(result); });
        return;
    }
    if (result != QDialog::Accepted)
        m_device.reset();
    QDialog::done(result);
}

ScanRequest TScanFrm::request() const
{
    // Built from the values btnOkClick stored, plus the preview's resolution and origin, which the
    // area conversion needs.
    ScanRequest r;
    r.driverDialog = chbDriverUI->isChecked();
    r.dpi = ScanDpi;
    r.rotation = PreviewRotation;
    r.useArea = UseArea;
    r.area = {AreaLeft, AreaRight, AreaTop, AreaBottom};
    r.previewDpi = m_previewDpi;
    r.previewOrigin = m_previewOrigin;
    r.cleanup = CheckBox1->isChecked();
    return r;
}

bool TScanFrm::ScanToNewDocument(TDBMod &db)
{
    // Needs the handle that an accepted dialog kept; without it Error is thrown.
    if (!m_device)
        throw Error(kNoScanner);
    // The handle belongs to this dialog session: it is let go after the scan, whatever happens.
    std::unique_ptr<sane::Device> scanner = std::move(m_device);
    // A stop left over from the preview must not cancel this scan.
    m_stop = false;
    // Only once the device reads: its own settings dialog before that takes keys and clicks.
    std::optional<ScanInterruption> interruption;
    // The leading :: calls the free ScanToNewDocument, not this member of the same name. The
    // filter is made on the first progress call and removed when `interruption` goes out of scope
    // at return.
    return ::ScanToNewDocument(db, *scanner, request(), showDriverDialog, [this, &interruption](double) {
        if (!interruption)
            interruption.emplace(m_stop);
        QApplication::processEvents();
        // Returning false stops the scan once Esc has been pressed.
        return !m_stop;
    });
}

void TScanFrm::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        guarded([this] { showHelpTopic(this, ui::dataModule(nullptr).ProgramDir, kHelpTopic); })();
        return;
    }
    QDialog::keyPressEvent(event);
}
