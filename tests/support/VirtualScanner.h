#pragma once

#include <QFile>
#include <QTemporaryDir>

// SANE reads its configuration once, at the first use: before that, point it at a folder that
// enables the virtual "test" scanner alone (the real backends probe hardware and some crash at
// exit without it). One object for the whole test program, made before any window asks SANE.
struct VirtualScannerConfig
{
    QTemporaryDir dir;
    VirtualScannerConfig()
    {
        QFile conf(dir.filePath(QStringLiteral("dll.conf")));
        if (conf.open(QIODevice::WriteOnly))
            conf.write("test\n");
        conf.close();
        QFile test(dir.filePath(QStringLiteral("test.conf")));
        if (test.open(QIODevice::WriteOnly))
            test.write("number_of_devices 2\n");
        test.close();
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(dir.path()));
    }
};
