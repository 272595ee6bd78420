/*
 * Registers the property checks by name and sets up process-wide library state once. It also
 * supplies the helpers the checks share: a readable form of bytes for messages, splitting at NUL
 * bytes, little-endian number reading, and files in a temporary folder owned by this process.
 */
#include "fuzz/PropertyKit.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtGlobal>

#include <tiffio.h>

#include <memory>

namespace fuzz {

const std::vector<Target> &targets()
{
    // A function-local static built on the first call, so the pointers findTarget returns stay
    // valid for the life of the process.
    static const std::vector<Target> all = {
        {"selection", checkSelectionFile}, {"backup", checkBackupScript}, {"filename", checkFileName},
        {"ini", checkIniFile},             {"cp1251", checkCodePage},     {"search", checkSearchConditions},
        {"jpeg", checkJpeg},               {"jp2", checkJpeg2000},        {"tiff", checkTiff},
        {"png", checkPng},                 {"bmp", checkBmp},
    };
    return all;
}

const Target *findTarget(const QString &name)
{
    for (const Target &t : targets())
        if (name == QLatin1String(t.name))
            return &t;
    return nullptr;
}

void prepare()
{
    // Static initialisation runs the lambda once per process, even across threads; later calls do
    // nothing.
    static const bool done = [] {
        QImageReader::setAllocationLimit(0);
        // Null handlers silence libtiff's global error and warning output.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        // Qt's readers warn about every odd file; millions of them would drown a finding.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
            // Every message but a fatal one is dropped, so fatal ones still abort.
            if (type == QtFatalMsg)
                qFatal("%s", qPrintable(message));
        });
        return true;
    }();
    (void)done;
}

QString shownBytes(QByteArrayView bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size() && i < 200; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A backslash is escaped as well, so an input that contains the text "\x41" cannot be
        // mistaken for an escaped byte.
        if (b >= 0x20 && b < 0x7F && b != '\\')
            out += QLatin1Char(char(b));
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    if (bytes.size() > 200)
        out += QStringLiteral("...");
    return out;
}

QString shown(const QString &text) { return shownBytes(text.toUtf8()); }

QList<QByteArray> fields(QByteArrayView input, int count)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    // At most count-1 fields are cut at NUL bytes, and the rest, NULs included, goes to the last
    // field. For example, "a\0b\0c" with count 2 gives "a" and "b\0c".
    while (out.size() < count - 1) {
        const qsizetype nul = input.indexOf('\0', from);
        if (nul < 0)
            break;
        out << input.sliced(from, nul - from).toByteArray();
        from = nul + 1;
    }
    // A NUL as the final byte leaves an empty last field.
    out << (from <= input.size() ? input.sliced(from).toByteArray() : QByteArray());
    // The list is padded with empty fields, so "a" with count 3 gives "a", "", "".
    while (out.size() < count)
        out << QByteArray();
    return out;
}

// Past the end it yields 0 and does not advance.
quint8 Numbers::byte() { return m_pos < m_bytes.size() ? static_cast<quint8>(m_bytes[m_pos++]) : 0; }

qint32 Numbers::int32()
{
    quint32 v = 0;
    // Byte i goes to bits 8i upward, so the bytes 01 02 00 00 give 513.
    for (int i = 0; i < 4; ++i)
        v |= quint32(byte()) << (8 * i);
    return qint32(v);
}

QString scratchFile(const QString &name)
{
    // In memory where the system offers it: saving syncs every file to its disk.
    static const std::unique_ptr<QTemporaryDir> dir = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                                          ? std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/talvira-fuzz-XXXXXX"))
                                                          : std::make_unique<QTemporaryDir>();
    return dir->filePath(name);
}

void writeFile(const QString &path, QByteArrayView bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes.data(), bytes.size()) != bytes.size())
        throw std::runtime_error("cannot write the scratch file " + path.toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the scratch file " + path.toStdString());
    return f.readAll();
}

} // namespace fuzz
