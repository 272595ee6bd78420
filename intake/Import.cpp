#include "intake/Import.h"

#include "images/ImageStore.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Error.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace images {
namespace {

const QString kFile = QStringLiteral("file");

// Refuses a file whose name would give text that the catalogue cannot hold, before any work.
void requireEncodable(const ParsedFileName &parsed, const QString &fileName)
{
    for (const QString *text : {&parsed.fnum, &parsed.onum, &parsed.dnum, &parsed.caption}) {
        const QString bad = cp1251::firstUnencodable(*text);
        if (!bad.isEmpty())
            throw Error(QStringLiteral("Имя файла «%1» содержит знак «%2», которого нет в кодировке каталога "
                                       "(Windows-1251). Переименуйте файл.")
                            .arg(QFileInfo(fileName).fileName(), bad));
    }
}

void cancelPending(store::Dataset &d)
{
    if (d.state() == store::DatasetState::Edit || d.state() == store::DatasetState::Insert)
        d.cancel();
}

} // namespace

int FinishImports(TDBMod &db)
{
    const QVariantMap mark = {{QStringLiteral("mark"), kFileInFlight}};
    // EXISTS looks the key up in the photos index and never reads the images.
    db.MyServer.execute(QStringLiteral("UPDATE documents SET file = 1 WHERE file = :mark AND "
                                       "EXISTS (SELECT 1 FROM photos WHERE photos.doc_id = documents.id)"),
                        mark);
    return int(db.MyServer.execute(QStringLiteral("DELETE FROM documents WHERE file = :mark"), mark));
}

bool isImportFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString ext = name.mid(dot).toLower();
    return ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".tif")
           || ext == QLatin1String(".tiff");
}

QString CheckImportFolder(QString &folder)
{
    if (folder.size() < 4)
        return QStringLiteral("Не указана папка с изображениями");
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Указанная папка не существует или не доступна");
    return {};
}

QString TimeLeftText(quint64 elapsedMs, quint64 index, quint64 count)
{
    if (index <= 10 || index >= count)
        return {};
    const quint64 left = (elapsedMs / (index + 1) + index) * (count - index - 1);
    const quint64 s = left / 1000;
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg((s / 60) % 60).arg(s % 60);
}

QString ClockText(const QTime &time)
{
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    format.replace(zone, QString());
    if (format.isEmpty())
        format = QStringLiteral("H:mm:ss");
    return QLocale::system().toString(time, format);
}

QString ElapsedText(qint64 ms)
{
    const qint64 s = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg((s / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::vector<NamePreview> PreviewFileNames(const QStringList &files)
{
    std::vector<NamePreview> rows;
    rows.reserve(size_t(files.size()));
    for (const QString &file : files) {
        NamePreview row;
        row.file = file;
        try {
            row.parsed = ParseFileName(QFileInfo(file).fileName());
            requireEncodable(row.parsed, file);
        } catch (const Error &e) {
            row.problem = e.message();
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ImportResult RunImport(TDBMod &db, const QString &folder, bool recursive, const QString &topicList,
                       const ImportProgress &progress)
{
    const auto log = [&](const QString &line) {
        if (progress.log)
            progress.log(line);
    };
    ImportResult result;
    QElapsedTimer clock;
    clock.start();
    log(ClockText(QTime::currentTime()) + QStringLiteral(" Запуск"));

    if (const int removed = FinishImports(db); removed > 0)
        log(QStringLiteral("Удалены незавершённые документы прерванного импорта: %1").arg(removed));

    log(QStringLiteral("Создание списка файлов"));
    QStringList files;
    ListImageFiles(folder, files, recursive);
    result.files = files.size();
    log(QStringLiteral("Всего файлов: %1").arg(files.size()));
    if (progress.listed)
        progress.listed(files.size());

    QElapsedTimer perFile;
    perFile.start();
    for (qsizetype i = 0; i < files.size(); ++i) {
        log(QStringLiteral("Обработка файла ") + files[i]);
        try {
            addDocumentFromFile(db, files[i], topicList);
            ++result.imported;
            result.lastFnum = db.myDocs.value(QStringLiteral("fnum")).toString();
            result.lastOnum = db.myDocs.value(QStringLiteral("onum")).toString();
            result.lastDnum = db.myDocs.value(QStringLiteral("dnum")).toString();
        } catch (const std::exception &e) {
            ++result.errors;
            const auto *error = dynamic_cast<const Error *>(&e);
            log(QStringLiteral("Ошибка: ") + (error ? error->message() : QString::fromLocal8Bit(e.what())));
        }
        if (progress.advanced)
            progress.advanced(i + 1, TimeLeftText(quint64(perFile.elapsed()), quint64(i), quint64(files.size())));
        if (i + 1 < files.size() && progress.stopRequested && progress.stopRequested()) {
            result.stopped = true;
            log(QStringLiteral("Импорт остановлен пользователем: обработано файлов %1 из %2").arg(i + 1).arg(files.size()));
            break;
        }
    }

    FinishImports(db);
    log(QStringLiteral("Импорт завершен. Затрачено времени: ") + ElapsedText(clock.elapsed()));
    if (result.errors > 0)
        log(QStringLiteral("Внимание! Были обнаружены ошибки импорта: %1").arg(result.errors));
    return result;
}

} // namespace images

void images::addDocumentFromFile(TDBMod &db, const QString &fileName, const QString &topicList)
{
    const ParsedFileName parsed = ParseFileName(QFileInfo(fileName).fileName());
    requireEncodable(parsed, fileName);
    const ImagePair pair = makeImagePairFromFile(fileName, db.ImageFormat, db.codec);

    store::Dataset &docs = db.myDocs;
    if (!docs.isOpen())
        docs.open();
    docs.append();
    try {
        docs.setValue(QStringLiteral("fnum"), parsed.fnum);
        docs.setValue(QStringLiteral("onum"), parsed.onum);
        docs.setValue(QStringLiteral("dnum"), parsed.dnum);
        docs.setValue(QStringLiteral("list"), parsed.list);
        docs.setValue(QStringLiteral("caption"), parsed.caption);
        docs.setValue(QStringLiteral("media_type"), 1);
        docs.setValue(QStringLiteral("side"), 1);
        docs.setValue(QStringLiteral("date_func"), QStringLiteral("N"));
        docs.setValue(QStringLiteral("create_date"), db.StartDate.isValid() ? db.StartDate : QDate::currentDate());
        if (!topicList.isEmpty())
            docs.setValue(QStringLiteral("topic_list"), topicList);
        docs.setValue(kFile, kFileInFlight);
        docs.post();
    } catch (...) {
        cancelPending(docs);
        throw;
    }
    try {
        StoreImagePair(db, pair);
    } catch (...) {
        // Should this fail too, the row keeps its mark and FinishImports removes it.
        try {
            db.DeleteDocument();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void NewDocumentFromFile(TDBMod &db, const QString &fileName, const QString &topicList)
{
    images::addDocumentFromFile(db, fileName, topicList);
    store::Dataset &docs = db.myDocs;
    try {
        docs.edit();
        docs.setValue(images::kFile, 1);
        docs.post();
    } catch (...) {
        // The document is whole; FinishImports clears its mark later.
        if (docs.state() == store::DatasetState::Edit)
            docs.cancel();
        throw;
    }
}

void ListImageFiles(const QString &folder, QStringList &list, bool recursive)
{
    const QDir dir(folder);
    QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                              QDir::Unsorted);
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int folded = a.fileName().compare(b.fileName(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo &entry : entries) {
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            if (recursive && !entry.isSymLink())
                ListImageFiles(path, list, recursive);
        } else if (images::isImportFileName(entry.fileName())) {
            list << path;
        }
    }
}
