// Entering documents: 10,000 new rows posted through the documents dataset (the save hook
// included), against the same rows inserted by one prepared statement through the C API.

#include "TestEnv.h"

#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/RecordRules.h"

#include <mysql.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Both benchmarks store this many rows in each iteration, and their rows_per_s counters multiply
// it by the iteration count.
constexpr int kRows = 10000;

// What the user types for document i.
struct Typed
{
    QString fnum, onum, dnum, caption;
    int list, year, month, day; // day 0: no day
};

// Pure in i, so both benchmarks build the same input: i = 3 gives fnum "Р-4", onum "4", dnum "4а"
// (3 % 3 == 0 adds the suffix), list 4, year 1903, month 4, day 4; any i divisible by 5 gets day
// 0.
Typed typed(int i)
{
    return {QStringLiteral("Р-%1").arg(i % 50 + 1), QString::number(i % 7 + 1),
            QStringLiteral("%1%2").arg(i % 300 + 1).arg(i % 3 ? QString() : QStringLiteral("а")),
            QStringLiteral("Парад на площади, снимок %1").arg(i), i % 200 + 1, 1900 + i % 100, i % 12 + 1,
            i % 5 ? i % 28 + 1 : 0};
}

TDBMod &catalogue()
{
    // Built on the first call only; the reset registered with atServerEnd drops the data module
    // before the embedded server ends.
    static std::unique_ptr<TDBMod> db = [] {
        auto mod = testenv::makeDataModule(QStringLiteral("bench_records"));
        // The plain insert writes StartDate as create_date, and the fingerprint covers
        // create_date, so a fixed date keeps the two ways comparable.
        mod->StartDate = QDate(2026, 1, 15);
        testenv::atServerEnd([] { db.reset(); });
        return mod;
    }();
    return *db;
}

// A fingerprint of the stored rows, so both ways are seen to store the same documents.
QString storedRows(TDBMod &db)
{
    // COUNT plus a SUM of per-row CRC32 values does not depend on row order; IFNULL keeps a NULL
    // day or date from being skipped by CONCAT_WS, which would shift the later fields.
    store::Result r = db.MyServer.query(QStringLiteral(
        "SELECT COUNT(*), SUM(CRC32(CONCAT_WS('|', fnum, onum, dnum, list, caption, media_type, side, date_func, year, "
        "month, IFNULL(day, '-'), IFNULL(date, '-'), custom_date, create_date, unit_id, opis_id, fond_id))) FROM documents"));
    r.next();
    // The fingerprint reads as "count/sum".
    return r.text(0) + u'/' + r.text(1);
}

// Shared by both benchmarks: the first to finish records the reference, and the other is checked
// against it.
QString &fingerprint()
{
    static QString value;
    return value;
}

// On the first call the current rows become the reference; on later calls any difference marks
// this benchmark as failed.
void compareFingerprint(benchmark::State &state, TDBMod &db)
{
    const QString now = storedRows(db);
    if (fingerprint().isEmpty())
        fingerprint() = now;
    else if (fingerprint() != now)
        state.SkipWithError("the two ways stored different rows");
}

// Closes the dataset before the table is emptied; BM_PostThroughMyDocs reopens it afterwards,
// outside the timed part.
void emptyDocuments(TDBMod &db)
{
    db.myDocs.close();
    db.MyServer.execute(QStringLiteral("TRUNCATE TABLE documents"));
}

void BM_PostThroughMyDocs(benchmark::State &state)
{
    TDBMod &db = catalogue();
    // The typed values are built before timing starts, so only entering and posting them is
    // measured.
    std::vector<Typed> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(typed(i));
    // The field names are built once here, so the timed loop makes no new strings for them.
    const QString fnum = QStringLiteral("fnum"), onum = QStringLiteral("onum"), dnum = QStringLiteral("dnum"),
                  list = QStringLiteral("list"), caption = QStringLiteral("caption"),
                  dateFunc = QStringLiteral("date_func"), year = QStringLiteral("year"),
                  month = QStringLiteral("month"), day = QStringLiteral("day"), exact = QStringLiteral("=");
    for (auto _ : state) {
        state.PauseTiming();
        emptyDocuments(db);
        db.myDocs.open();
        state.ResumeTiming();
        for (const Typed &t : rows) {
            // Each row starts a new record, has its typed fields set and is posted, so the save
            // hook runs once per row.
            db.NewDocument(false, false);
            db.myDocs.setValue(fnum, t.fnum);
            db.myDocs.setValue(onum, t.onum);
            db.myDocs.setValue(dnum, t.dnum);
            db.myDocs.setValue(list, t.list);
            db.myDocs.setValue(caption, t.caption);
            db.myDocs.setValue(dateFunc, exact);
            db.myDocs.setValue(year, t.year);
            db.myDocs.setValue(month, t.month);
            // Day 0 means no day: the field is left unset, just as the plain insert binds a NULL
            // day.
            if (t.day)
                db.myDocs.setValue(day, t.day);
            db.myDocs.post();
        }
    }
    // Checked once, after the last iteration has filled the table.
    compareFingerprint(state, db);
    state.counters["rows_per_s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostThroughMyDocs)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same stored rows (the save rules applied beforehand) through one prepared INSERT.
void BM_PlainPreparedInsert(benchmark::State &state)
{
    TDBMod &db = catalogue();
    // Everything is converted before timing (cp1251 text, composed date, leading numbers), so the
    // timed loop only binds and executes.
    struct Prepared
    {
        QByteArray fnum, onum, dnum, caption, date, customDate;
        long long list, year, month, day, fondId, opisId, unitId;
        bool hasDay, hasDate;
    };
    std::vector<Prepared> rows;
    for (int i = 0; i < kRows; ++i) {
        const Typed t = typed(i);
        // A missing day is passed as a null QVariant rather than 0.
        const records::ExactDate d = records::ComposeExactDate(t.year, t.month, t.day ? QVariant(t.day) : QVariant());
        rows.push_back({cp1251::encode(t.fnum), cp1251::encode(t.onum), cp1251::encode(t.dnum), cp1251::encode(t.caption),
                        d.date ? d.date->toString(Qt::ISODate).toLatin1() : QByteArray(), cp1251::encode(d.customDate),
                        t.list, t.year, t.month, t.day, records::FirstDigitRun(t.fnum), records::LeadingNumber(t.onum),
                        records::LeadingNumber(t.dnum), t.day != 0, bool(d.date)});
    }
    // media_type, side and date_func are constants in the statement; the 14 placeholders match the
    // 14 slots of bind below.
    const QByteArray sql =
        "INSERT INTO documents (fnum, onum, dnum, list, caption, media_type, side, date_func, year, month, day, date, "
        "custom_date, create_date, unit_id, opis_id, fond_id) VALUES (?, ?, ?, ?, ?, 1, 1, '=', ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    const QByteArray createDate = db.StartDate.toString(Qt::ISODate).toLatin1();

    for (auto _ : state) {
        state.PauseTiming();
        emptyDocuments(db);
        state.ResumeTiming();
        // The statement is prepared inside the timed part, once per iteration.
        MYSQL_STMT *stmt = mysql_stmt_init(db.MyServer.handle());
        if (mysql_stmt_prepare(stmt, sql.constData(), sql.size()) != 0) {
            state.SkipWithError(mysql_stmt_error(stmt));
            mysql_stmt_close(stmt);
            return;
        }
        // Reused for every row; the memset below zeroes all 14 binds, so fields that neither
        // helper sets stay zero.
        MYSQL_BIND bind[14];
        unsigned long lengths[14];
        my_bool nulls[14];
        for (const Prepared &r : rows) {
            std::memset(bind, 0, sizeof bind);
            int n = 0;
            // Fills the next slot n; its length and null flag live in arrays that outlast the
            // execute, because the library reads them through pointers.
            auto text = [&](const QByteArray &bytes, bool isNull = false) {
                lengths[n] = static_cast<unsigned long>(bytes.size());
                nulls[n] = isNull;
                bind[n].buffer_type = MYSQL_TYPE_STRING;
                bind[n].buffer = const_cast<char *>(bytes.constData());
                bind[n].buffer_length = lengths[n];
                bind[n].length = &lengths[n];
                bind[n].is_null = &nulls[n];
                ++n;
            };
            // Binds by pointer to the row's own field, which lives in rows for the whole loop.
            auto integer = [&](const long long &value, bool isNull = false) {
                nulls[n] = isNull;
                bind[n].buffer_type = MYSQL_TYPE_LONGLONG;
                bind[n].buffer = const_cast<long long *>(&value);
                bind[n].is_null = &nulls[n];
                ++n;
            };
            // The order must follow the column list: fnum, onum, dnum, list, caption, year, month,
            // day, date, custom_date, create_date, unit_id, opis_id, fond_id.
            text(r.fnum);
            text(r.onum);
            text(r.dnum);
            integer(r.list);
            text(r.caption);
            integer(r.year);
            integer(r.month);
            integer(r.day, !r.hasDay);
            text(r.date, !r.hasDate);
            text(r.customDate);
            text(createDate);
            integer(r.unitId);
            integer(r.opisId);
            integer(r.fondId);
            // Bound again for each row because the buffer pointers change; on an error the
            // remaining rows of this iteration are skipped.
            if (mysql_stmt_bind_param(stmt, bind) != 0 || mysql_stmt_execute(stmt) != 0) {
                state.SkipWithError(mysql_stmt_error(stmt));
                break;
            }
        }
        mysql_stmt_close(stmt);
    }
    compareFingerprint(state, db);
    state.counters["rows_per_s"] = benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainPreparedInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
