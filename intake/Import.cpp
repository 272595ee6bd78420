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
#include <limits>

#include <sys/stat.h>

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

// The name of the lock that a connection holds while it may have documents marked; the mark's
// number follows it.
const QString kMarkLock = QStringLiteral("talvira.import.");

// documents.file is a 32-bit number: a connection number beyond it (after two thousand million
// connections to one server) shares its mark with another, which only keeps more marks waiting.
int markOf(quint64 connectionId)
{
    constexpr quint64 kMarks = quint64(std::numeric_limits<qint32>::max());
    return connectionId == 0 ? -1 : -int(1 + (connectionId - 1) % kMarks);
}

// The keys under which the connection keeps its mark and whether it holds the mark's lock.
const QString kMarkKey = QStringLiteral("import.mark");
const QString kMarkLockedKey = QStringLiteral("import.markLocked");

int ownMark(store::Connection &server)
{
    const QVariant known = server.sessionValue(kMarkKey);
    if (known.isValid())
        return known.toInt();
    store::Result r = server.query(QStringLiteral("SELECT CONNECTION_ID()"));
    const int mark = markOf(r.next() ? quint64(r.integer(0)) : 0);
    // Had the question reconnected, the number is already the new session's.
    server.setSessionValue(kMarkKey, mark);
    return mark;
}

bool onGaleraCluster(store::Connection &server)
{
    store::Result r = server.query(QStringLiteral("SHOW VARIABLES LIKE 'wsrep_on'"));
    return r.next() && r.text(1).compare(QLatin1String("ON"), Qt::CaseInsensitive) == 0;
}

void cancelPending(store::Dataset &d)
{
    if (d.state() == store::DatasetState::Edit || d.state() == store::DatasetState::Insert)
        d.cancel();
}

// A document from the file, made once more when the connection was lost and opened again on
// the way (a server restarted, a network that dropped while the picture was read): the first
// attempt left nothing, and a row the server may have written under the lost session's mark
// is settled by FinishImports.
void addDocumentOnceMoreAfterAReconnect(TDBMod &db, const images::SourceFile &file, const QString &topicList)
{
    try {
        images::addDocumentFromFile(db, file, topicList);
    } catch (const DbError &e) {
        if (!store::isConnectionLost(e.code()) || !db.MyServer.isConnected())
            throw;
        images::addDocumentFromFile(db, file, topicList);
    }
}

} // namespace

int importMark(TDBMod &db)
{
    // Asked once per session: a reconnection makes the connection forget both, and the
    // new session is asked again.
    store::Connection &server = db.MyServer;
    const int mark = ownMark(server);
    if (server.params().remote && !server.sessionValue(kMarkLockedKey).toBool()) {
        server.query(QStringLiteral("SELECT GET_LOCK('%1%2', 0)").arg(kMarkLock).arg(-qint64(mark)));
        // A reconnection during GET_LOCK took the lock in a session other than the mark's.
        if (!server.sessionValue(kMarkKey).isValid())
            return importMark(db);
        server.setSessionValue(kMarkLockedKey, true);
    }
    return mark;
}

int FinishImports(TDBMod &db)
{
    store::Connection &server = db.MyServer;
    QString whose = QStringLiteral("file = :mine");
    if (!server.params().remote)
        whose = QStringLiteral("file < 0");
    else if (!onGaleraCluster(server))
        whose = QStringLiteral("file < 0 AND (file = :mine OR IS_USED_LOCK(CONCAT('%1', -file)) IS NULL)").arg(kMarkLock);
    const QVariantMap mine = {{QStringLiteral("mine"), ownMark(server)}};
    // EXISTS looks the key up in the photos index and never reads the images. The second
    // statement asks again: a connection that ended between the two may have stored its image.
    const QString hasImage = QStringLiteral("EXISTS (SELECT 1 FROM photos WHERE photos.doc_id = documents.id)");
    server.execute(QStringLiteral("UPDATE documents SET file = 1 WHERE ") + whose + QStringLiteral(" AND ") + hasImage, mine);
    return int(server.execute(QStringLiteral("DELETE FROM documents WHERE ") + whose + QStringLiteral(" AND NOT ") + hasImage,
                              mine));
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

std::vector<NamePreview> PreviewFileNames(const QList<SourceFile> &files)
{
    std::vector<NamePreview> rows;
    rows.reserve(size_t(files.size()));
    for (const SourceFile &file : files) {
        NamePreview row;
        row.file = file.name;
        try {
            row.parsed = ParseFileName(QFileInfo(file.name).fileName());
            requireEncodable(row.parsed, file.name);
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
    QList<SourceFile> files;
    ListImageFiles(folder, files, recursive);
    result.files = files.size();
    log(QStringLiteral("Всего файлов: %1").arg(files.size()));
    if (progress.listed)
        progress.listed(files.size());

    QElapsedTimer perFile;
    perFile.start();
    for (qsizetype i = 0; i < files.size(); ++i) {
        log(QStringLiteral("Обработка файла ") + files[i].name);
        ++result.read;
        try {
            addDocumentOnceMoreAfterAReconnect(db, files[i], topicList);
            ++result.imported;
            result.lastFnum = db.myDocs.value(QStringLiteral("fnum")).toString();
            result.lastOnum = db.myDocs.value(QStringLiteral("onum")).toString();
            result.lastDnum = db.myDocs.value(QStringLiteral("dnum")).toString();
        } catch (const std::exception &e) {
            ++result.errors;
            const auto *error = dynamic_cast<const Error *>(&e);
            log(QStringLiteral("Ошибка: ") + (error ? error->message() : QString::fromLocal8Bit(e.what()))
                + QStringLiteral(" — файл «%1» не импортирован").arg(files[i].name));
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
    log(QStringLiteral("Прочитано файлов: %1, создано документов: %2, отклонено файлов: %3")
            .arg(result.read)
            .arg(result.imported)
            .arg(result.errors));
    if (result.errors > 0)
        log(QStringLiteral("Внимание! Были обнаружены ошибки импорта: %1").arg(result.errors));
    return result;
}

} // namespace images

void images::addDocumentFromFile(TDBMod &db, const SourceFile &file, const QString &topicList)
{
    const ParsedFileName parsed = ParseFileName(QFileInfo(file.name).fileName());
    requireEncodable(parsed, file.name);
    const ImagePair pair = makeImagePairFromFile(file, db.ImageFormat, db.codec);
    // Refused before the document is made, so no row is written for an image the server would not take.
    requireServerTakes(db, pair, 0, file.name);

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
        docs.setValue(kFile, importMark(db));
        docs.post();
    } catch (...) {
        cancelPending(docs);
        throw;
    }
    try {
        StoreImagePair(db, pair, file.name);
    } catch (...) {
        // Should this fail too, the row keeps its mark and FinishImports removes it.
        try {
            db.DeleteDocument();
        } catch (const std::exception &) {
        }
        throw;
    }
}

void NewDocumentFromFile(TDBMod &db, const images::SourceFile &file, const QString &topicList)
{
    images::addDocumentFromFile(db, file, topicList);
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

void ListImageFiles(const images::SourceFile &folder, QList<images::SourceFile> &list, bool recursive)
{
    // Qt's own listing leaves out names that are not UTF-8, as those written on Windows arrive.
    QList<images::SourceFile> entries = images::folderEntries(folder);
    const auto fileName = [](const images::SourceFile &f) { return QFileInfo(f.name).fileName(); };
    std::sort(entries.begin(), entries.end(), [&](const images::SourceFile &a, const images::SourceFile &b) {
        const QString an = fileName(a), bn = fileName(b);
        const int folded = an.compare(bn, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : (an != bn ? an < bn : a.localPath < b.localPath);
    });
    for (const images::SourceFile &entry : entries) {
        struct stat target = {};
        struct stat link = {};
        const bool isDir = ::stat(entry.pathOnDisk().constData(), &target) == 0 && S_ISDIR(target.st_mode);
        if (isDir) {
            const bool isLink = ::lstat(entry.pathOnDisk().constData(), &link) == 0 && S_ISLNK(link.st_mode);
            if (recursive && !isLink)
                ListImageFiles(entry, list, recursive);
        } else if (images::isImportFileName(fileName(entry))) {
            list << entry;
        }
    }
}
