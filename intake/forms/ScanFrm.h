#pragma once

#include "intake/Sane.h"
#include "intake/Scanning.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class ScanPreview;
class TDBMod;

// The scanning dialog: the scanner, a quick preview to turn and to draw the area on, the
// resolution and whether the device's own settings are shown. OK leaves the scan to
// ScanToNewDocument; the device stays open from the showing until that scan is done.
class TScanFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanFrm)
public:
    explicit TScanFrm(QWidget *parent = nullptr);
    ~TScanFrm() override;

    QLabel *lblScannerSelect;
    QComboBox *cbSource;
    QGroupBox *rgDPI;
    QButtonGroup *dpiItems;
    QCheckBox *CheckBox1;
    QGroupBox *GroupBox1;
    QToolButton *btnRotateCCW;
    QToolButton *btnRotateCW;
    ScanPreview *imgPrev;
    QCheckBox *chbDriverUI;
    QPushButton *btnPreview;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    quint16 ScanDpi = 300;
    qint16 PreviewRotation = 0;
    bool UseArea = false;
    quint16 AreaLeft = 0, AreaRight = 0, AreaTop = 0, AreaBottom = 0;

    // What OK settled, for the scan.
    ScanRequest request() const;
    // Scans a new document with the values of the last OK, showing the device's own settings
    // first when asked to. While the scan runs the windows are painted and Esc stops it.
    // False when nothing was scanned.
    bool ScanToNewDocument(TDBMod &db);

    // The device's own settings dialog; replaced by tests.
    std::function<bool(sane::Device &)> showDriverDialog;
    // Where the list of devices comes from (SANE); a test can present an empty one.
    std::function<QList<sane::DeviceInfo>()> listDevices;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    void FormShow();
    void btnPreviewClick();
    void btnRotateCCWClick();
    void btnRotateCWClick();
    void btnOkClick();
    void setBusy(bool busy);
    sane::Device &device();

    std::unique_ptr<sane::Device> m_device;
    QString m_lastDevice;  // the name chosen last, preselected when it is still there
    double m_previewDpi = scanning::kPreviewDpi;
    QPointF m_previewOrigin;
    bool m_busy = false;
    bool m_stop = false;
};
