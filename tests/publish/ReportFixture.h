/*
 * Shared support for the publishing tests: byte and text file helpers that go through the cp1251
 * encoder and decoder, a JPEG maker, a recorder that swaps the publish launcher hooks, and a gtest
 * fixture. The fixture's SetUp gives every test its own data module, a temporary program folder
 * holding a copy of the source templates (set as db->ProgramDir), an output folder, and a
 * read-only dataset over the documents table sorted by id. Tests add rows with addDocument and
 * addImage, then call openDocs before passing the dataset to a report. TearDown releases the
 * dataset before the data module whose MyServer it was built on.
 */
#pragma once

#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "images/ImageCodec.h"
#include "publish/forms/ReportActions.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Dataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace publishtest {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty QByteArray, so a missing output compares as
    // empty text instead of failing here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Text goes through cp1251::decode, and writeText below through cp1251::encode, so the tests
// compare files in the same encoding on both sides.
inline QString readText(const QString &path) { return cp1251::decode(readBytes(path)); }
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Missing parent folders are created first, so setTemplate can write into a template subfolder
    // that does not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A fatal gtest assertion returns only from this helper; the calling test goes on running
    // after reporting the failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}
inline void writeText(const QString &path, const QString &text) { writeBytes(path, cp1251::encode(text)); }

// A picture with some structure, encoded as a stored JPEG.
inline QByteArray jpegOf(int width, int height, QColor colour = QColor(120, 80, 40))
{
    QImage image(width, height, QImage::Format_RGB888);
    // A white line on every seventh row gives the picture some structure instead of one flat
    // colour.
    image.fill(colour);
    for (int y = 0; y < height; y += 7)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, Qt::white);
    CodecParams p;
    p.applyFixed();
    p.applyQuality(85);
    return images::encodeJpeg(image, p);
}

// Records what would be handed to other programs instead of starting them.
struct LaunchRecorder
{
    QStringList programs;   // "program arg1 arg2"
    QList<QUrl> urls;
    QString installedWriter; // what findProgram answers for soffice
    // The member initializer runs before the constructor body, so this copy holds the launcher as
    // it was before the hooks below replace it; the destructor puts it back.
    publish::Launcher saved = publish::launcher();

    LaunchRecorder()
    {
        // Each hook captures this, so it is valid only while the recorder lives, which the restore
        // in the destructor guarantees. Returning true tells the caller that the start succeeded.
        publish::launcher().startProgram = [this](const QString &program, const QStringList &args) {
            programs << (QStringList{program} + args).join(QLatin1Char(' '));
            return true;
        };
        publish::launcher().openUrl = [this](const QUrl &url) {
            urls << url;
            return true;
        };
        publish::launcher().findProgram = [this](const QString &name) {
            // Only the name "soffice" gets an answer, and installedWriter starts empty, so no word
            // processor is found unless a test sets it.
            return name == QStringLiteral("soffice") ? installedWriter : QString();
        };
    }
    ~LaunchRecorder() { publish::launcher() = saved; }
};

// A fresh catalogue with documents and images written straight into it, a dataset over them in
// id order, and a program folder of its own whose templates a test may replace.
class ReportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A unique database name keeps each test's catalogue apart from every other test's.
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("pub")));
        db->SetImageQuality(90);
        program = std::make_unique<QTemporaryDir>();
        out = std::make_unique<QTemporaryDir>();
        // The templates the program is built with, copied so a test can change them.
        copyTree(QStringLiteral(TALVIRA_SOURCE_DIR) + QStringLiteral("/templates"), templates());
        db->ProgramDir = program->path() + QLatin1Char('/');
        docs = std::make_unique<store::Dataset>(db->MyServer, QStringLiteral("mySelect"));
        docs->setSql(QStringLiteral("SELECT * FROM documents"));
        // Sorting by id gives the reports a fixed row order to compare against.
        docs->setSortField(QStringLiteral("id"));
        // The dataset is only configured here; it is opened by openDocs once the test has added
        // its rows.
        docs->setReadOnly(true);
    }
    void TearDown() override
    {
        // The dataset goes first because it was built over db->MyServer.
        docs.reset();
        db.reset();
    }

    static void copyTree(const QString &from, const QString &to)
    {
        QDir().mkpath(to);
        // Copies files and folders recursively; the target is a fresh temporary folder, so
        // QFile::copy, which refuses to overwrite, always has a free destination. Copy failures
        // are ignored.
        for (const QFileInfo &e : QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (e.isDir())
                copyTree(e.filePath(), to + QLatin1Char('/') + e.fileName());
            else
                QFile::copy(e.filePath(), to + QLatin1Char('/') + e.fileName());
        }
    }

    QString templates() const { return program->path() + QStringLiteral("/templates"); }
    QString outPath(const QString &name) const { return out->path() + QLatin1Char('/') + name; }
    // Overwrites a template inside the copied tree in cp1251, leaving the source templates
    // untouched.
    void setTemplate(const QString &relative, const QString &text) { writeText(templates() + QLatin1Char('/') + relative, text); }

    // A document with the given columns; returns its id.
    qint64 addDocument(const QVariantMap &fields)
    {
        // Names, placeholders and values come from the same pass over the map, so they stay
        // aligned. Column names go into the SQL text; only the values are bound.
        QStringList names, marks;
        QVariantList values;
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        db->MyServer.executeBound(QStringLiteral("INSERT INTO documents (%1) VALUES (%2)")
                                      .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                  values);
        // lastInsertId is the id the database gave the new row.
        return qint64(db->MyServer.lastInsertId());
    }
    qint64 addDocument(const QString &caption) { return addDocument({{QStringLiteral("caption"), caption}}); }
    void addImage(qint64 id, const QByteArray &image, const QByteArray &thumb = {})
    {
        // Without an explicit thumbnail a 36×28 JPEG is stored, so every image row has a thumb.
        db->MyServer.executeBound(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"),
                                  {id, image, thumb.isEmpty() ? jpegOf(36, 28) : thumb});
    }
    // count documents "Документ 1".. each with a small image; returns their ids.
    QList<qint64> addDocumentsWithImages(int count, int width = 40, int height = 30)
    {
        const QByteArray image = jpegOf(width, height);
        QList<qint64> ids;
        for (int i = 1; i <= count; ++i) {
            ids << addDocument(QStringLiteral("Документ %1").arg(i));
            addImage(ids.last(), image);
        }
        return ids;
    }
    // Open only after rows are added, so the dataset sees them.
    store::Dataset &openDocs()
    {
        docs->open();
        return *docs;
    }

    std::unique_ptr<TDBMod> db;
    std::unique_ptr<QTemporaryDir> program;
    std::unique_ptr<QTemporaryDir> out;
    std::unique_ptr<store::Dataset> docs;
    ScriptedDialogs dialogs;
};

// Every match of a pattern's first group in a text.
inline QStringList captures(const QString &text, const QString &pattern)
{
    // Only group 1 of each match is collected; a text without matches gives an empty list.
    QStringList out;
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

} // namespace publishtest
