#pragma once

#include "../card/CardFixture.h"
#include "../images/ImageFixtures.h"

#include "images/ImageCodec.h"

#include <QDir>
#include <QTemporaryDir>

// A fresh catalogue, the card and the topic chooser (CardFixture) and a folder of image files
// written by the tests, small real JPEGs and TIFFs named as archives name their scans.
class ImportFixture : public CardFixture
{
protected:
    void SetUp() override
    {
        CardFixture::SetUp();
        db->StartDate = QDate(2025, 3, 14);
        openDocs();
    }

    QString path(const QString &relative) const { return folder.filePath(relative); }

    // A real image file at the relative path (folders made on the way); its content differs with seed.
    QString imageFile(const QString &relative, int seed = 0)
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        CodecParams params;
        params.applyQuality(80);
        const QImage image = fixtures::testImage(64 + seed, 48);
        const QString ext = QFileInfo(full).suffix().toLower();
        fixtures::writeFile(full, ext.startsWith(QLatin1String("tif")) ? images::encodeTiff(image, params)
                                                                       : images::encodeJpeg(image, params));
        return full;
    }
    QString plainFile(const QString &relative, const QByteArray &bytes = "not an image")
    {
        const QString full = path(relative);
        QDir().mkpath(QFileInfo(full).absolutePath());
        fixtures::writeFile(full, bytes);
        return full;
    }
    QString text(const QString &sql)
    {
        store::Result r = db->MyServer.query(sql);
        return r.next() ? r.text(0) : QStringLiteral("<none>");
    }
    // Documents without an image row: none may be left by an import.
    int halfDocuments()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM documents d LEFT JOIN photos p ON p.doc_id = d.id "
                                    "WHERE p.doc_id IS NULL"));
    }

    QTemporaryDir tmp;
    QDir folder{tmp.path()};
};
