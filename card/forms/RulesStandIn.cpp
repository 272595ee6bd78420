/*
 * Implements the document, topic and image operations on TDBMod's datasets and its MyServer
 * connection. A new document can be prefilled from the current record, and titles and topic names
 * are composed from the current row. The topic tree is read one level at a time: each node carries
 * its topic id in Qt::UserRole and, until it is read, a single child with id 0 that gives it an
 * expand arrow. Image functions store the full picture and a small JPEG thumbnail per document,
 * and they throw Error on failure.
 */
#include "card/forms/RulesStandIn.h"

#include "store/DBMod.h"

#include <QBuffer>
#include <QFile>
#include <QStandardItem>
#include "store/Error.h"

namespace standin {

void NewDocument(TDBMod &db, bool CopyBase, bool CopyAll)
{
    store::Dataset &d = db.myDocs;
    const bool copy = CopyBase || CopyAll;
    const bool any = d.isOpen() && !d.isEmpty();
    QString fnum, onum, dnum, caption, customDate, author, location, topicList, mode;
    int list = 0, topics = 0, media = 1, year = 0, month = 0, day = 0;
    // All values are read before append, which moves the dataset to the new row. When copying is
    // asked for but there is no current row, the marks stay empty and list becomes 1.
    if (copy && any) {
        fnum = d.value("fnum").toString();
        onum = d.value("onum").toString();
        dnum = d.value("dnum").toString();
        list = d.value("list").toInt();
        mode = QStringLiteral("N");
        if (CopyAll) {
            caption = d.value("caption").toString();
            customDate = d.value("custom_date").toString();
            author = d.value("author").toString();
            location = d.value("location").toString();
            topicList = d.value("topic_list").toString();
            topics = d.value("topics").toInt();
            media = d.value("media_type").toInt();
            mode = d.value("date_func").toString();
            // The date parts are copied only when date_func is "="; zero parts are then left
            // unset.
            if (mode == QLatin1String("=")) {
                year = d.value("year").toInt();
                month = d.value("month").toInt();
                day = d.value("day").toInt();
            }
        }
    } else if (copy) {
        mode = QStringLiteral("N");
    }
    d.append();
    if (copy) {
        d.setValue("fnum", fnum);
        d.setValue("onum", onum);
        d.setValue("dnum", dnum);
        // The new record is the next sheet: list 14 gives 15.
        d.setValue("list", list + 1);
        d.setValue("date_func", mode);
        if (CopyAll) {
            d.setValue("caption", caption);
            d.setValue("custom_date", customDate);
            d.setValue("author", author);
            d.setValue("location", location);
            d.setValue("topics", topics);
            d.setValue("topic_list", topicList);
            if (year) d.setValue("year", year);
            if (month) d.setValue("month", month);
            if (day) d.setValue("day", day);
        }
    }
    // These are set in every case; media_type is 1 unless CopyAll copied it.
    d.setValue("media_type", media);
    d.setValue("side", 1);
    d.setValue("create_date", db.StartDate);
}

QString DocumentTitle(TDBMod &db)
{
    store::Dataset &d = db.myDocs;
    // A record being inserted gets the fixed new-document title; otherwise the four marks are
    // joined with their prefixes, followed by a dash and the caption.
    if (d.state() == store::DatasetState::Insert)
        return QStringLiteral("Новый документ");
    if (!d.isOpen() || d.isEmpty())
        return {};
    return QStringLiteral("Ф.") + d.value("fnum").toString() + QStringLiteral(". Оп.") + d.value("onum").toString()
           + QStringLiteral(". Д.") + d.value("dnum").toString() + QStringLiteral(". Л.")
           + QString::number(d.value("list").toInt()) + QStringLiteral(" — ") + d.value("caption").toString();
}

QString TopicListText(TDBMod &db)
{
    store::Dataset &d = db.myDocs;
    if (!d.isOpen() || d.isEmpty())
        return {};
    // Entries are separated by ';'. Each trimmed entry loses its last character before the id
    // after the last '.' is taken, so "3.7." gives path "3.7" and id 7.
    const QStringList entries = d.value("topic_list").toString().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (entries.isEmpty())
        return {};
    store::Dataset &t = db.myTopics;
    // The filter is cleared so the scan sees every topic. Ids are matched in column 0 and names
    // read from column 1, and an unknown id gets a fixed text.
    if (!t.filterSQL().isEmpty())
        t.setFilterSQL(QString());
    if (!t.isOpen())
        t.open();
    QString out;
    for (const QString &entry : entries) {
        const QString e = entry.trimmed();
        if (e.isEmpty())
            continue;
        QString path = e.left(e.size() - 1);
        const qlonglong id = path.mid(path.lastIndexOf(QLatin1Char('.')) + 1).toLongLong();
        QString name = QStringLiteral("Не определена");
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, 0).toLongLong() == id) {
                name = t.valueAt(r, 1).toString();
                break;
            }
        out += name + QStringLiteral("; ");
    }
    return out;
}

QString shelfMarkNormalForm(const QString &text, bool upperCase)
{
    QString t = text;
    // Only space characters are removed: " ab 12" with upperCase gives "AB12".
    t.remove(QLatin1Char(' '));
    return upperCase ? t.toUpper() : t.toLower();
}

static void fillLevel(TDBMod &db, QStandardItem *parent, int parentId)
{
    store::Result r = db.MyServer.query(QStringLiteral("SELECT id, topic FROM topics WHERE parent_id = ")
                                        + QString::number(parentId) + QStringLiteral(" ORDER BY id"));
    while (r.next()) {
        auto *node = new QStandardItem(r.text(1));
        node->setData(r.text(0).toInt(), Qt::UserRole);
        node->setEditable(false);
        // The id-0 child marks the node as not yet read; FillTopicChildren replaces it with the
        // real children.
        auto *placeholder = new QStandardItem();
        placeholder->setData(0, Qt::UserRole);
        node->appendRow(placeholder);
        parent->appendRow(node);
    }
}

void FillTopicRoots(TDBMod &db, QStandardItem *root)
{
    root->removeRows(0, root->rowCount());
    fillLevel(db, root, 0);
}

void FillTopicChildren(TDBMod &db, QStandardItem *node)
{
    // Returns for a null node, a node without rows, or a node whose first child is a real topic,
    // so each level is queried once. A node read with no children keeps no rows and shows no
    // arrow.
    if (!node || node->rowCount() == 0 || node->child(0)->data(Qt::UserRole).toInt() != 0)
        return;
    node->removeRows(0, node->rowCount());
    fillLevel(db, node, node->data(Qt::UserRole).toInt());
}

quint16 AddTopic(TDBMod &db, const QString &name, quint16 parentId)
{
    db.MyServer.executeBound(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES (?, ?)"), {name, int(parentId)});
    return quint16(db.MyServer.lastInsertId());
}

void DeleteTopic(TDBMod &db, quint16 id)
{
    // Removes the topic and the rows whose parent_id is that topic, one level down.
    db.MyServer.executeBound(QStringLiteral("DELETE FROM topics WHERE id = ? OR parent_id = ?"), {int(id), int(id)});
}

bool RenameTopic(TDBMod &db, quint16 id, const QString &name)
{
    db.MyServer.executeBound(QStringLiteral("UPDATE topics SET topic = ? WHERE id = ?"), {name, int(id)});
    return true;
}

QImage decodeImage(const QByteArray &data) { return QImage::fromData(data); }

QImage GetThumbnail(TDBMod &db)
{
    if (!db.MyThumbs.isOpen() || db.MyThumbs.isEmpty())
        return {};
    return decodeImage(db.MyThumbs.value("thumb").toByteArray());
}

void StoreImageFile(TDBMod &db, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Не удалось открыть файл %1").arg(file));
    const QByteArray bytes = f.readAll();
    // The file is decoded only to check that it holds an image; the original bytes are what gets
    // stored.
    const QImage image = decodeImage(bytes);
    if (image.isNull())
        throw Error(QStringLiteral("Не удалось прочитать изображение %1").arg(file));
    QByteArray thumb;
    QBuffer buffer(&thumb);
    buffer.open(QIODevice::WriteOnly);
    // The image is scaled to fit within 160 by 120, keeping its proportions, and encoded as JPEG
    // into the buffer.
    image.scaled(160, 120, Qt::KeepAspectRatio).save(&buffer, "JPEG");
    const QVariant id = db.myDocs.value("id");
    // A record without an id has not been saved, so there is no doc_id to attach the photo to.
    if (id.isNull())
        throw Error(QStringLiteral("Документ ещё не сохранён"));
    db.MyServer.executeBound(QStringLiteral("REPLACE INTO photos (doc_id, image, thumb) VALUES (?, ?, ?)"), {id, bytes, thumb});
    if (db.myPhotos.isOpen())
        db.myPhotos.refresh();
}

void SaveImageToFile(TDBMod &db, const QString &file)
{
    if (!db.myPhotos.isOpen())
        db.myPhotos.open();
    // The stored bytes are decoded and written in the format QImage picks from the file's suffix;
    // an empty dataset throws the same Error.
    if (db.myPhotos.isEmpty() || !decodeImage(db.myPhotos.value("image").toByteArray()).save(file))
        throw Error(QStringLiteral("Не удалось сохранить изображение в файл %1").arg(file));
}

} // namespace standin
