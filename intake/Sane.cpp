/*
 * Wraps the SANE C interface for the scanning dialog. SANE is started lazily by a function-local
 * static that each entry point checks, so a failed start raises the same Error on every call. A
 * Device holds one open handle; its options are read afresh from the driver's descriptors on every
 * query and looked up by name with a linear scan. Setters re-read the value the device actually
 * took. Resolution and area helpers convert pixel-unit coordinates through the current resolution,
 * and acquire reads every frame of one scan into a QImage.
 */
#include "intake/Sane.h"

#include "store/Error.h"

#include <sane/sane.h>

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace sane {
namespace {

// SANE is initialised once and left when the process ends.
class Library
{
public:
    // sane_init needs the version out-parameter, but its value is not used; the status is kept so
    // requireLibrary can report the start failure again later.
    Library()
    {
        SANE_Int version = 0;
        m_status = sane_init(&version, nullptr);
    }
    // sane_exit is only called when sane_init succeeded.
    ~Library()
    {
        if (m_status == SANE_STATUS_GOOD)
            sane_exit();
    }
    SANE_Status status() const { return m_status; }

private:
    SANE_Status m_status;
};

// The static is built on the first call and destroyed at process exit. A failed start is never
// retried: every later call throws with the same status text.
void requireLibrary()
{
    static Library library;
    if (library.status() != SANE_STATUS_GOOD)
        throw Error(QStringLiteral("Не удалось подключить драйверы сканеров (SANE): %1")
                        .arg(QString::fromLocal8Bit(sane_strstatus(library.status()))));
}

// The statuses staff are most likely to meet get Russian text; any other status falls back to
// SANE's own string, decoded as local 8-bit.
QString statusText(SANE_Status status)
{
    switch (status) {
    case SANE_STATUS_NO_DOCS:
        return QStringLiteral("в устройстве подачи нет листов");
    case SANE_STATUS_JAMMED:
        return QStringLiteral("замятие бумаги");
    case SANE_STATUS_COVER_OPEN:
        return QStringLiteral("открыта крышка сканера");
    case SANE_STATUS_DEVICE_BUSY:
        return QStringLiteral("сканер занят другой программой");
    case SANE_STATUS_IO_ERROR:
        return QStringLiteral("ошибка обмена данными со сканером");
    case SANE_STATUS_NO_MEM:
        return QStringLiteral("не хватает памяти");
    case SANE_STATUS_ACCESS_DENIED:
        return QStringLiteral("нет доступа к сканеру");
    case SANE_STATUS_INVAL:
        return QStringLiteral("сканер отклонил параметры");
    case SANE_STATUS_UNSUPPORTED:
        return QStringLiteral("операция не поддерживается сканером");
    default:
        return QString::fromLocal8Bit(sane_strstatus(status));
    }
}

// Every device failure reads "Сканер «name»: reason", with the reason from statusText.
[[noreturn]] void fail(const QString &device, SANE_Status status)
{
    throw Error(QStringLiteral("Сканер «%1»: %2").arg(device, statusText(status)));
}

// Unit names shown next to option values; SANE_UNIT_NONE and any unknown unit give an empty text.
QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL:
        return QStringLiteral("px");
    case SANE_UNIT_BIT:
        return QStringLiteral("бит");
    case SANE_UNIT_MM:
        return QStringLiteral("мм");
    case SANE_UNIT_DPI:
        return QStringLiteral("dpi");
    case SANE_UNIT_PERCENT:
        return QStringLiteral("%");
    case SANE_UNIT_MICROSECOND:
        return QStringLiteral("мкс");
    default:
        return {};
    }
}

// The header keeps the handle as void * so it needs no SANE include; this cast restores the SANE
// type.
SANE_Handle handle(void *h) { return static_cast<SANE_Handle>(h); }

// In SANE, option 0 holds the number of options, itself included. A failed read gives 0, so loops
// that start at index 1 then run no times.
int optionCount(SANE_Handle h)
{
    SANE_Int count = 0;
    if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return 0;
    return count;
}

// 16-bit samples arrive in the host's byte order; rounded, not cut, to 8 bits.
inline uchar to8(quint16 v) { return uchar((unsigned(v) * 255 + 32767) / 65535); }

} // namespace

// SANE_FALSE includes network scanners as well as local ones. The label is vendor and model,
// trimmed, with the SANE name in parentheses. Example: vendor "Epson" and an empty model give
// "Epson (epson2:…)"; with both empty, the name is used twice.
QList<DeviceInfo> devices()
{
    requireLibrary();
    const SANE_Device **list = nullptr;
    const SANE_Status status = sane_get_devices(&list, SANE_FALSE);
    if (status != SANE_STATUS_GOOD)
        throw Error(QStringLiteral("Не удалось получить список сканеров: %1").arg(statusText(status)));
    QList<DeviceInfo> result;
    // The list may be null; otherwise it ends with a null pointer.
    for (int i = 0; list && list[i]; ++i) {
        const SANE_Device *d = list[i];
        QString label = QString::fromLocal8Bit(d->vendor).trimmed() + QLatin1Char(' ')
                        + QString::fromLocal8Bit(d->model).trimmed();
        label = label.trimmed();
        if (label.isEmpty())
            label = QString::fromLocal8Bit(d->name);
        result.append({QString::fromLocal8Bit(d->name), label + QStringLiteral(" (") + QString::fromLocal8Bit(d->name)
                                                             + QLatin1Char(')')});
    }
    return result;
}

// sane_open failing throws before m_handle is set, so no half-open object exists.
Device::Device(const QString &name) : m_name(name)
{
    requireLibrary();
    SANE_Handle h = nullptr;
    const SANE_Status status = sane_open(name.toLocal8Bit().constData(), &h);
    if (status != SANE_STATUS_GOOD)
        fail(name, status);
    m_handle = h;
}

Device::~Device()
{
    if (m_handle)
        sane_close(handle(m_handle));
}

// Index 0 is skipped because it is the option count. Types the switch does not name,
// SANE_TYPE_GROUP among them, become Kind::Group.
QList<Option> Device::options() const
{
    QList<Option> result;
    const int count = optionCount(handle(m_handle));
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), i);
        if (!d)
            continue;
        Option o;
        o.index = i;
        o.name = QString::fromLocal8Bit(d->name ? d->name : "");
        o.title = QString::fromLocal8Bit(d->title ? d->title : "");
        o.description = QString::fromLocal8Bit(d->desc ? d->desc : "");
        o.unit = unitText(d->unit);
        o.active = SANE_OPTION_IS_ACTIVE(d->cap);
        o.settable = SANE_OPTION_IS_SETTABLE(d->cap);
        switch (d->type) {
        case SANE_TYPE_BOOL:
            o.kind = Option::Kind::Bool;
            break;
        case SANE_TYPE_INT:
            o.kind = Option::Kind::Int;
            break;
        case SANE_TYPE_FIXED:
            o.kind = Option::Kind::Fixed;
            break;
        case SANE_TYPE_STRING:
            o.kind = Option::Kind::String;
            break;
        case SANE_TYPE_BUTTON:
            o.kind = Option::Kind::Button;
            break;
        default:
            o.kind = Option::Kind::Group;
            break;
        }
        const bool fixed = d->type == SANE_TYPE_FIXED;
        // Fixed bounds are unfixed to doubles; Int bounds are copied as they are.
        if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
            o.hasRange = true;
            o.minimum = fixed ? SANE_UNFIX(d->constraint.range->min) : d->constraint.range->min;
            o.maximum = fixed ? SANE_UNFIX(d->constraint.range->max) : d->constraint.range->max;
        } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
            for (int k = 1; k <= d->constraint.word_list[0]; ++k) {
                const SANE_Word w = d->constraint.word_list[k];
                o.choices.append(fixed ? QVariant(SANE_UNFIX(w)) : QVariant(int(w)));
            }
        } else if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
            // A string list ends with a null pointer.
            for (int k = 0; d->constraint.string_list[k]; ++k)
                o.choices.append(QString::fromLocal8Bit(d->constraint.string_list[k]));
        }
        // Only active options that carry a value are read; buttons and groups have no value.
        if (o.active && o.kind != Option::Kind::Button && o.kind != Option::Kind::Group)
            o.value = optionValue(o.name.isEmpty() ? QString() : o.name);
        result.append(o);
    }
    return result;
}

// Compares names as Latin-1 bytes against each descriptor and returns the first match, or -1 when
// none matches.
int Device::optionIndex(const QString &name) const
{
    const QByteArray wanted = name.toLatin1();
    const int count = optionCount(handle(m_handle));
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), i);
        if (d && d->name && wanted == d->name)
            return i;
    }
    return -1;
}

// An option that exists but is inactive counts as absent here.
bool Device::hasOption(const QString &name) const
{
    const int index = optionIndex(name);
    if (index < 0)
        return false;
    return SANE_OPTION_IS_ACTIVE(sane_get_option_descriptor(handle(m_handle), index)->cap);
}

// The buffer holds at least one word, plus a zero byte after the device's size, so a string
// filling the whole option still ends in a terminator. For numeric types only the first word is
// decoded, so an array option yields its first element.
QVariant Device::optionValue(const QString &name) const
{
    const int index = optionIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("У сканера «%1» нет параметра «%2»").arg(m_name, name));
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), index);
    std::vector<char> buffer(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) + 1, 0);
    const SANE_Status status = sane_control_option(handle(m_handle), index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        fail(m_name, status);
    SANE_Word word = 0;
    std::memcpy(&word, buffer.data(), sizeof word);
    switch (d->type) {
    case SANE_TYPE_BOOL:
        return bool(word);
    case SANE_TYPE_INT:
        return int(word);
    case SANE_TYPE_FIXED:
        return SANE_UNFIX(word);
    case SANE_TYPE_STRING:
        return QString::fromLocal8Bit(buffer.data());
    default:
        return {};
    }
}

// Int values are rounded from a double, so 150.6 becomes 151. Fixed values go through SANE_FIX.
// Strings are cut to fit and always keep the final zero byte.
QVariant Device::setOption(int index, const QVariant &value)
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), index);
    if (!d)
        throw Error(QStringLiteral("У сканера «%1» нет параметра №%2").arg(m_name).arg(index));
    const QString name = QString::fromLocal8Bit(d->name ? d->name : "");
    std::vector<char> buffer(size_t(std::max<SANE_Int>(d->size, sizeof(SANE_Word))) + 1, 0);
    SANE_Word word = 0;
    switch (d->type) {
    case SANE_TYPE_BOOL:
        word = value.toBool() ? SANE_TRUE : SANE_FALSE;
        break;
    case SANE_TYPE_INT:
        word = SANE_Word(std::lround(value.toDouble()));
        break;
    case SANE_TYPE_FIXED:
        word = SANE_FIX(value.toDouble());
        break;
    case SANE_TYPE_STRING: {
        const QByteArray text = value.toString().toLocal8Bit();
        std::memcpy(buffer.data(), text.constData(), std::min<size_t>(size_t(text.size()), buffer.size() - 1));
        break;
    }
    default:
        break;
    }
    // If the size is smaller than a word, nothing is copied and the value stays zero.
    if (d->type != SANE_TYPE_STRING) {
        // Array options (a gamma table) take the value in every element.
        for (size_t at = 0; at + sizeof word <= size_t(d->size); at += sizeof word)
            std::memcpy(buffer.data() + at, &word, sizeof word);
    }
    // Buttons are pressed with a null value pointer. The info out-parameter is null, so the
    // device's reload hints are not read; later calls read descriptors anew anyway.
    const SANE_Status status = sane_control_option(handle(m_handle), index, SANE_ACTION_SET_VALUE,
                                                   d->type == SANE_TYPE_BUTTON ? nullptr : buffer.data(), nullptr);
    if (status != SANE_STATUS_GOOD)
        fail(m_name, status);
    // The returned value is re-read by name. Unnamed options and buttons give a null QVariant.
    return name.isEmpty() || d->type == SANE_TYPE_BUTTON ? QVariant() : optionValue(name);
}

QVariant Device::setOption(const QString &name, const QVariant &value)
{
    const int index = optionIndex(name);
    if (index < 0)
        throw Error(QStringLiteral("У сканера «%1» нет параметра «%2»").arg(m_name, name));
    return setOption(index, value);
}

// Looks for a "Color" choice in the mode option's list, ignoring case. A device without one keeps
// its current mode.
void Device::setColourMode()
{
    if (!hasOption(QStringLiteral("mode")))
        return;
    for (const Option &o : options()) {
        if (o.name != QLatin1String("mode"))
            continue;
        for (const QVariant &choice : o.choices) {
            if (choice.toString().compare(QLatin1String("Color"), Qt::CaseInsensitive) == 0) {
                setOption(o.index, choice);
                return;
            }
        }
    }
}

// When there is no single "resolution" option, the x and y options are set separately. The return
// is the value re-read from the device, so rounding by the device shows there.
double Device::setResolution(double dpi)
{
    // Resolutions outside the device's range are clamped to it: a 2400 dpi choice on a 1200 dpi
    // scanner scans at 1200.
    auto clampTo = [&](const QString &name) {
        for (const Option &o : options())
            if (o.name == name && o.hasRange)
                return std::clamp(dpi, o.minimum, o.maximum);
        return dpi;
    };
    if (hasOption(QStringLiteral("resolution"))) {
        setOption(QStringLiteral("resolution"), clampTo(QStringLiteral("resolution")));
    } else {
        if (hasOption(QStringLiteral("x-resolution")))
            setOption(QStringLiteral("x-resolution"), clampTo(QStringLiteral("x-resolution")));
        if (hasOption(QStringLiteral("y-resolution")))
            setOption(QStringLiteral("y-resolution"), clampTo(QStringLiteral("y-resolution")));
    }
    return resolution();
}

// Prefers "resolution", then "x-resolution"; returns 0 when neither is active.
double Device::resolution() const
{
    for (const char *name : {"resolution", "x-resolution"})
        if (hasOption(QLatin1String(name)))
            return optionValue(QLatin1String(name)).toDouble();
    return 0;
}

// Pixel-unit coordinates are converted through the current resolution: 600 px at 300 dpi gives 600
// × 25.4 / 300 = 50.8 mm. With a resolution of 0, or any other unit, the value passes through
// unchanged. The result depends on the resolution in force when this is called.
double Device::toMillimetres(int index, double value) const
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), index);
    if (d->unit == SANE_UNIT_PIXEL) {
        const double dpi = resolution();
        return dpi > 0 ? value * 25.4 / dpi : value;
    }
    return value;
}

// The inverse of toMillimetres: 50.8 mm at 300 dpi gives 600 px.
double Device::fromMillimetres(int index, double millimetres) const
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle(m_handle), index);
    if (d->unit == SANE_UNIT_PIXEL) {
        const double dpi = resolution();
        return dpi > 0 ? millimetres * dpi / 25.4 : millimetres;
    }
    return millimetres;
}

// Takes the minimum of the top-left ranges and the maximum of the bottom-right ranges. Any
// coordinate without a ranged option stays 0, so a device without them gives an empty rectangle.
QRectF Device::fullArea() const
{
    double left = 0, top = 0, right = 0, bottom = 0;
    for (const Option &o : options()) {
        if (!o.hasRange)
            continue;
        if (o.name == QLatin1String("tl-x"))
            left = toMillimetres(o.index, o.minimum);
        else if (o.name == QLatin1String("tl-y"))
            top = toMillimetres(o.index, o.minimum);
        else if (o.name == QLatin1String("br-x"))
            right = toMillimetres(o.index, o.maximum);
        else if (o.name == QLatin1String("br-y"))
            bottom = toMillimetres(o.index, o.maximum);
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

void Device::setArea(const QRectF &millimetres)
{
    const QRectF full = fullArea();
    // With an empty full area, the request is used unclipped. A request outside the full area
    // leaves the device's area as it was.
    const QRectF area = full.isEmpty() ? millimetres : millimetres.intersected(full);
    if (area.isEmpty())
        return;
    // The bottom-right corner first, so the top-left never passes it on the way.
    const std::pair<const char *, double> order[] = {
        {"br-x", area.right()}, {"br-y", area.bottom()}, {"tl-x", area.left()}, {"tl-y", area.top()}};
    // Coordinates the device lacks, or has inactive, are skipped.
    for (const auto &[name, mm] : order) {
        const int index = optionIndex(QLatin1String(name));
        if (index >= 0 && hasOption(QLatin1String(name)))
            setOption(index, fromMillimetres(index, mm));
    }
}

// Each pass of the outer loop is one frame: start it, read its parameters, read bytes until EOF,
// then convert them into the image.
QImage Device::acquire(const std::function<bool(double)> &progress)
{
    SANE_Handle h = handle(m_handle);
    // Ends the scan on every way out, as SANE asks after the last frame too.
    struct ScanGuard
    {
        SANE_Handle h;
        // Runs on every return and every throw, including after the last frame has been read.
        ~ScanGuard() { sane_cancel(h); }
    } guard{h};

    QImage image;
    int frame = 0;
    for (;;) {
        // A scan the device cancelled gives a null image; the guard still calls sane_cancel.
        SANE_Status status = sane_start(h);
        if (status == SANE_STATUS_CANCELLED)
            return {};
        if (status != SANE_STATUS_GOOD)
            fail(m_name, status);
        SANE_Parameters p{};
        status = sane_get_parameters(h, &p);
        if (status != SANE_STATUS_GOOD)
            fail(m_name, status);
        // Parameters with no bytes or no pixels per line give a null image rather than a division
        // by zero below.
        if (p.bytes_per_line <= 0 || p.pixels_per_line <= 0)
            return {};
        // Gray and RGB arrive in one frame, separate channels in three; the count only scales the
        // progress share.
        const int frames = (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) ? 1 : 3;
        // When the line count is unknown (lines is not positive), expected is 0 and progress
        // reports 0 throughout.
        const qint64 expected = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : 0;
        QByteArray data;
        if (expected > 0)
            data.reserve(expected);
        std::vector<SANE_Byte> chunk(256 * 1024);
        for (;;) {
            SANE_Int length = 0;
            status = sane_read(h, chunk.data(), SANE_Int(chunk.size()), &length);
            if (status == SANE_STATUS_EOF)
                break;
            if (status == SANE_STATUS_CANCELLED)
                return {};
            if (status != SANE_STATUS_GOOD)
                fail(m_name, status);
            data.append(reinterpret_cast<const char *>(chunk.data()), length);
            if (progress) {
                // Example: the second of three frames (frame 1), half read, gives (1 + 0.5) / 3 =
                // 0.5. The value is capped at 1 because a device may send more than it announced.
                const double share = expected > 0 ? (frame + double(data.size()) / expected) / frames : 0.0;
                if (!progress(std::min(share, 1.0)))
                    return {};
            }
        }
        // Whole lines only: with 1000 bytes per line, 2500 bytes give 2 lines and the rest is
        // dropped.
        const int lines = int(data.size() / p.bytes_per_line);
        if (lines == 0)
            return {};
        const int width = p.pixels_per_line;
        const auto line = [&](int y) { return reinterpret_cast<const uchar *>(data.constData()) + qint64(y) * p.bytes_per_line; };

        // At depth 1, pixels are packed eight to a byte, most significant bit first. At depth 16,
        // each sample is reduced to 8 bits by to8.
        if (p.format == SANE_FRAME_GRAY) {
            image = QImage(width, lines, QImage::Format_Grayscale8);
            for (int y = 0; y < lines; ++y) {
                uchar *out = image.scanLine(y);
                const uchar *in = line(y);
                for (int x = 0; x < width; ++x) {
                    if (p.depth == 1)
                        out[x] = (in[x / 8] & (0x80 >> (x % 8))) ? 0 : 255; // 1 is black
                    else if (p.depth == 16)
                        out[x] = to8(reinterpret_cast<const quint16 *>(in)[x]);
                    else
                        out[x] = in[x];
                }
            }
        } else if (p.format == SANE_FRAME_RGB) {
            // An RGB line holds width × 3 samples, matching Format_RGB888's byte order.
            image = QImage(width, lines, QImage::Format_RGB888);
            for (int y = 0; y < lines; ++y) {
                uchar *out = image.scanLine(y);
                const uchar *in = line(y);
                for (int x = 0; x < width * 3; ++x) {
                    if (p.depth == 16)
                        out[x] = to8(reinterpret_cast<const quint16 *>(in)[x]);
                    else if (p.depth == 1)
                        out[x] = (in[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
                    else
                        out[x] = in[x];
                }
            }
        } else {
            // Three-pass scanners send red, green and blue as separate frames.
            if (image.isNull())
                image = QImage(width, lines, QImage::Format_RGB888);
            // The first separate-channel frame sets the image size. Later frames are clipped to
            // it, so frames of different sizes never write outside the image.
            const int channel = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : 2;
            for (int y = 0; y < std::min(lines, image.height()); ++y) {
                uchar *out = image.scanLine(y);
                const uchar *in = line(y);
                for (int x = 0; x < std::min(width, image.width()); ++x)
                    out[x * 3 + channel] = p.depth == 16 ? to8(reinterpret_cast<const quint16 *>(in)[x]) : in[x];
            }
        }
        // last_frame ends the loop; otherwise sane_start begins the next frame on the same handle.
        ++frame;
        if (p.last_frame)
            break;
    }
    return image;
}

} // namespace sane
