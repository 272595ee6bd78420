#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testenv {

// A small file system of the test's own: a tmpfs of the given size mounted on a temporary folder
// and unmounted when the object goes, so a full disk is a real one. Mounting needs root; where it
// is refused, mounted() is false and whyNot() says why.
class SmallDisk
{
public:
    explicit SmallDisk(const QString &size = QStringLiteral("1m"), bool readOnly = false);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    const QString &whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    qint64 freeBytes() const { return freeBytesOn(path()); }
    void fillLeaving(qint64 leave) const { fillLeaving(path(), leave); }

    // Bytes free on the file system holding folder.
    static qint64 freeBytesOn(const QString &folder);
    // Takes all but `leave` of the free bytes there with one file of its own in folder (made
    // afresh at each call).
    static void fillLeaving(const QString &folder, qint64 leave);

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_whyNot;
};

} // namespace testenv

// Skips the test, with the reason, where the machine does not let the test mount a small disk.
#define REQUIRE_MOUNTED(disk)                                                                                         \
    if (!(disk).mounted())                                                                                            \
    GTEST_SKIP() << "a small file system cannot be mounted here (the test mounts a tmpfs, which needs root): "       \
                 << (disk).whyNot().toStdString()
