/*
 * Fills a catalogue with a small fixed set of topics and documents through a store::Connection.
 * fillSmallSample inserts the topic tree first, because each document's topic list is built from
 * the ids the server returns, and then hands the documents to insertDocuments. That function
 * derives each row's sort keys and date text with the records rules and sends multi-row INSERT
 * statements in batches.
 */
#include "store/SampleCatalogue.h"

#include "store/Connection.h"
#include "store/Cp1251.h"
#include "store/RecordRules.h"

#include <QDate>
#include <QStringList>

namespace sample {

namespace {

QString dateText(const Document &d)
{
    // A document with no year gets an empty date text; otherwise it gets the text ComposeExactDate
    // composes, which throws for an impossible date and leaves any batches already executed in
    // place.
    if (!d.year)
        return QString();
    return records::ComposeExactDate(*d.year, d.month ? QVariant(*d.month) : QVariant(),
                                     d.day ? QVariant(*d.day) : QVariant())
        .customDate;
}

} // namespace

void insertDocuments(store::Connection &connection, const QList<Document> &documents)
{
    // The columns named here and the values assembled for each row must stay in the same order.
    const QByteArray head = "INSERT INTO documents (caption, fnum, onum, dnum, list, fond_id, opis_id, unit_id, "
                            "media_type, side, date_func, year, month, day, date, custom_date, author, location, "
                            "annotation, topic_list, create_date) VALUES ";
    QByteArray sql = head;
    int inBatch = 0;
    const auto lit = [&connection](const QVariant &v) { return connection.literal(v); };
    const auto opt = [](const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); };
    for (const Document &d : documents) {
        const bool full = d.year && d.month && d.day;
        // The key columns come from the shelf-mark texts ("Р-10" gives fond key 10, unit "2а"
        // gives 2). date_func is "=" when a year is given and "N" otherwise, and the date column
        // is filled only when year, month and day are all given.
        QByteArray row = "(" + lit(d.caption) + "," + lit(d.fnum) + "," + lit(d.onum) + "," + lit(d.dnum) + ","
                         + QByteArray::number(d.list) + "," + QByteArray::number(records::FirstDigitRun(d.fnum))
                         + "," + QByteArray::number(records::LeadingNumber(d.onum)) + ","
                         + QByteArray::number(records::LeadingNumber(d.dnum))
                         + ",1,1," + (d.year ? "'='" : "'N'") + "," + lit(opt(d.year)) + "," + lit(opt(d.month)) + ","
                         + lit(opt(d.day)) + ","
                         + (full ? lit(QDate(*d.year, *d.month, *d.day)) : QByteArray("NULL")) + ","
                         + lit(dateText(d)) + "," + lit(d.author) + "," + lit(d.location) + "," + lit(d.annotation)
                         + "," + lit(d.topicList) + ",CURDATE())";
        if (inBatch > 0)
            sql += ',';
        sql += row;
        // Every 2000 rows the statement is executed and a new one is started from the same head;
        // the tail below sends whatever remains, and an empty list sends nothing.
        if (++inBatch == 2000) {
            // The assembled bytes are decoded with cp1251::decode into the text that execute
            // takes.
            connection.execute(cp1251::decode(sql));
            sql = head;
            inBatch = 0;
        }
    }
    if (inBatch > 0)
        connection.execute(cp1251::decode(sql));
}

qint64 insertTopic(store::Connection &connection, const QString &name, qint64 parentId)
{
    connection.execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES (:topic, :parent)"),
                       {{QStringLiteral("topic"), name}, {QStringLiteral("parent"), parentId}});
    // The id returned is the new topic's, used as the parent of the next level and in the
    // documents' topic lists.
    return qint64(connection.lastInsertId());
}

int fillSmallSample(store::Connection &connection)
{
    // The root gets parent 0 and every other topic names the id returned for its parent, so these
    // inserts must run before any path is built.
    const qint64 all = insertTopic(connection, QStringLiteral("Все рубрики"), 0);
    const qint64 city = insertTopic(connection, QStringLiteral("Город"), all);
    const qint64 streets = insertTopic(connection, QStringLiteral("Улицы и площади"), city);
    const qint64 buildings = insertTopic(connection, QStringLiteral("Здания"), city);
    const qint64 events = insertTopic(connection, QStringLiteral("События"), all);
    const qint64 parades = insertTopic(connection, QStringLiteral("Парады"), events);
    const qint64 people = insertTopic(connection, QStringLiteral("Люди"), all);
    // A path is each id followed by a dot, closed by a semicolon: ids 5 and 6 give "5.6.;", and a
    // document's list may join several paths, as in "2.3.;5.;".
    const auto path = [](std::initializer_list<qint64> ids) {
        QString p;
        for (qint64 id : ids)
            p += QString::number(id) + QLatin1Char('.');
        return p + QLatin1Char(';');
    };

    QList<Document> docs;
    const auto add = [&docs](QString f, QString o, QString d, int l, QString caption, std::optional<int> y,
                             std::optional<int> m, std::optional<int> day, QString location, QString topics) {
        Document doc;
        doc.fnum = f;
        doc.onum = o;
        doc.dnum = d;
        doc.list = l;
        doc.caption = caption;
        doc.year = y;
        doc.month = m;
        doc.day = day;
        doc.location = location;
        doc.topicList = topics;
        doc.author = QStringLiteral("неизвестен");
        docs << doc;
    };
    const QString centre = QStringLiteral("г. Тальвир, центральная площадь");
    // The rows include a full date, a month with a year, a year alone and no date, and the fonds
    // "Р-1", "Р-2", "Р-10" and "12".
    add("Р-1", "1", "1", 1, "Парад на центральной площади", 1945, 5, 9, centre, path({events, parades}));
    add("Р-1", "1", "1", 2, "Парад физкультурников", 1947, 8, std::nullopt, centre, path({events, parades}));
    add("Р-1", "1", "2", 1, "Открытие моста через реку", 1956, std::nullopt, std::nullopt, "г. Тальвир",
        path({city, streets}) + path({events}));
    add("Р-1", "2", "1", 1, "Здание городской думы", 1912, std::nullopt, std::nullopt, "г. Тальвир", path({city, buildings}));
    add("Р-1", "2", "10", 1, "Вокзал после реконструкции", 1961, 6, 1, "г. Тальвир", path({city, buildings}));
    add("Р-1", "2", "2а", 3, "Торговые ряды", std::nullopt, std::nullopt, std::nullopt, "г. Тальвир", path({city, buildings}));
    add("Р-2", "1", "5", 1, "Учителя школы № 3", 1938, std::nullopt, std::nullopt, "г. Тальвир, школа № 3", path({people}));
    add("Р-2", "1", "5", 2, "Выпускники школы № 3", 1941, 6, 21, "г. Тальвир, школа № 3", path({people}));
    add("Р-10", "3", "1", 1, "Демонстрация на улице Ленина", 1967, 11, 7, "г. Тальвир, ул. Ленина",
        path({city, streets}) + path({events}));
    add("Р-10", "3", "1", 2, "Площадь Победы вечером", 1975, std::nullopt, std::nullopt, "г. Тальвир",
        path({city, streets}));
    add("12", "1", "1", 1, "Ледоход на реке", 1929, 4, std::nullopt, "р. Тальва", QString());
    add("12", "1", "1", 2, "Рыбаки на берегу", 1930, std::nullopt, std::nullopt, "р. Тальва", path({people}));
    insertDocuments(connection, docs);
    // Returns the number of documents inserted, twelve here.
    return int(docs.size());
}

} // namespace sample
