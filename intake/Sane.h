#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// The scanner interface: SANE's device list, one open device, its options and one acquisition.
namespace sane {

struct DeviceInfo
{
    QString name;  // what sane_open takes ("test:0", "epson2:libusb:001:004")
    QString label; // what staff read: vendor and model
};

// The devices SANE finds now (read anew on every call: a scanner may have been plugged in).
// SANE itself is initialised on the first call and stays so for the life of the process.
QList<DeviceInfo> devices();

// One option of a device as a settings dialog shows it.
struct Option
{
    enum class Kind { Bool, Int, Fixed, String, Button, Group };
    int index = 0;
    QString name;
    QString title;
    QString description;
    Kind kind = Kind::Int;
    QString unit;            // "dpi", "mm", "px", "%", "" …
    bool active = true;      // inactive options are shown greyed
    bool settable = true;
    QVariant value;          // bool, int or double (Fixed), QString
    double minimum = 0;      // ranges of Int and Fixed options, when the device gives one
    double maximum = 0;
    bool hasRange = false;
    QList<QVariant> choices; // a word or string list, when the device gives one
};

// An open device: opened by name, closed when the object goes.
class Device
{
public:
    explicit Device(const QString &name);
    ~Device();
    Device(const Device &) = delete;
    Device &operator=(const Device &) = delete;

    const QString &name() const { return m_name; }

    QList<Option> options() const;
    // Sets an option by its index; the device may round the value. Returns the value it took.
    QVariant setOption(int index, const QVariant &value);
    // Options by their SANE name ("resolution", "tl-x", "mode"); reading or setting one the
    // device does not have raises an Error.
    bool hasOption(const QString &name) const;
    QVariant optionValue(const QString &name) const;
    QVariant setOption(const QString &name, const QVariant &value);

    // Colour scans where the device offers them.
    void setColourMode();
    // Sets both resolutions; the device takes the nearest it supports. Returns the dpi it reports.
    double setResolution(double dpi);
    double resolution() const;
    // The whole area the device can scan, in millimetres from its top-left corner.
    QRectF fullArea() const;
    // The scan area in millimetres; clipped to the full area.
    void setArea(const QRectF &millimetres);

    // Scans one page. `progress` is called between reads with the share done (0..1) and may
    // return false to stop. A stopped scan, one the device cancelled and one that delivered no
    // lines give a null image; a failing device raises an Error.
    QImage acquire(const std::function<bool(double)> &progress = {});

private:
    int optionIndex(const QString &name) const;
    double toMillimetres(int index, double value) const;
    double fromMillimetres(int index, double millimetres) const;

    QString m_name;
    void *m_handle = nullptr;
};

} // namespace sane
