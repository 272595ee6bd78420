/*
 * Tests the record rules on two levels. The first level is pure functions: they turn shelf-mark
 * text into integer sort keys and normal forms, and check a card's required fields. The second
 * level is the data module's save, copy, delete and title behaviour on the documents table. The
 * pure functions are driven by tables of cases. The Documents fixture opens a fresh database per
 * test with a fixed StartDate, adds rows with NewDocument, setValue and post, and reads them back
 * with its own SQL, so what the table holds is checked and not only the dataset's values.
 * ScriptedDialogs captures every message box, so text, caption, icon and buttons are compared
 * without a box being shown.
 */
#include "TestEnv.h"
#include "ScriptedDialogs.h"

#include "ui/Shared.h"
#include "card/forms/RequiredFields.h"
#include "store/Cp1251.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/RecordRules.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

using store::DatasetState;

namespace {

// The qint32 bounds are the expected keys at the very edge of the range; one past them must give
// 0.
constexpr qint32 kMax = std::numeric_limits<qint32>::max();
constexpr qint32 kMin = std::numeric_limits<qint32>::min();

// A data module on a fresh catalogue with myDocs open.
class Documents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own database name, so the COUNT(*) checks can rely on an empty
        // documents table at the start.
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("rec")));
        db->StartDate = QDate(2020, 2, 29); // not today: create_date must come from StartDate
        db->myDocs.open();
    }

    // Posts a new document with the given column values and returns its id.
    int addDocument(const QVariantMap &values)
    {
        // NewDocument(false, false) copies nothing from the current row (see
        // NewDocumentCopyModes). QVariantMap walks its keys in sorted order, so columns are set
        // alphabetically and saved by a single post. The id is read after post, from the row the
        // dataset holds.
        db->NewDocument(false, false);
        for (auto it = values.begin(); it != values.end(); ++it)
            db->myDocs.setValue(it.key(), it.value());
        db->myDocs.post();
        return db->myDocs.value(QStringLiteral("id")).toInt();
    }

    // One column of a stored row, read back from the database itself.
    QVariant stored(int id, const QString &expression)
    {
        // The expression goes into the SELECT verbatim, so callers can ask for HEX(...) or
        // CONCAT(...) of stored columns and not only for plain names.
        store::Result r = db->MyServer.query(QStringLiteral("SELECT %1 FROM documents WHERE id = %2").arg(expression).arg(id));
        // A missing row gives a non-null marker string, so both equality checks and isNull checks
        // fail on it, with readable output.
        if (!r.next())
            return QStringLiteral("<no row>");
        return r.value(0);
    }

    // Meant for COUNT(*) statements, which yield exactly one row; the first column of that row is
    // returned.
    qint64 count(const QString &sql)
    {
        store::Result r = db->MyServer.query(sql);
        r.next();
        return r.integer(0);
    }

    std::unique_ptr<TDBMod> db;
};

} // namespace

// The key is the first run of ASCII digits anywhere in the text. For example, "Р12-34" gives 12
// and "007" gives 7. Text with no digits gives 0. A run past 2147483647 also gives 0 instead of
// being clamped.
TEST(RecordRules, FirstDigitRun)
{
    const struct { const char16_t *text; qint32 key; } cases[] = {
        {u"123", 123}, {u"Р-123", 123}, {u"123А", 123}, {u"Р12-34", 12}, {u"Р-12а3", 12},
        {u"А", 0}, {u"", 0}, {u"007", 7},
        {u"Р2147483647", kMax}, {u"2147483648", 0}, {u"Ф99999999999999999999", 0},
        {u"\u0663", 0}, // an Arabic-Indic three is not an ASCII digit
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(records::FirstDigitRun(QString::fromUtf16(c.text)), c.key);
    }
}

// Leading spaces are skipped and an optional sign is taken. The number is then decimal, or
// hexadecimal after x, X, $ or 0x, and it stops at the first non-digit. So "0X1g" gives 1, "-x10"
// gives -16 and "1 2" gives 1. A bare prefix or sign gives 0. The accepted range is the full
// qint32 range: -2147483648 is kept, while 2147483648 and 0x80000000 give 0.
TEST(RecordRules, LeadingNumber)
{
    const struct { const char16_t *text; qint32 key; } cases[] = {
        {u"12", 12}, {u"12а", 12}, {u"1-2", 1}, {u"а12", 0}, {u"", 0}, {u"-3", -3}, {u"+5", 5},
        {u"   7б", 7}, {u"1 2", 1},
        {u"x1f", 31}, {u"X1F", 31}, {u"$ff", 255}, {u"0x10", 16}, {u"0X1g", 1}, {u"-x10", -16},
        {u"x", 0}, {u"0x", 0}, {u"-", 0},
        {u"\u04451", 0}, // Cyrillic х does not start hexadecimal digits
        {u"2147483647", kMax}, {u"2147483648", 0}, {u"-2147483648", kMin}, {u"-2147483649", 0},
        {u"x7fffffff", kMax}, {u"0x80000000", 0}, {u"99999999999999999999", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(records::LeadingNumber(QString::fromUtf16(c.text)), c.key);
    }
}

// Only code-32 spaces are removed. The fond part is upper-cased and the opis and unit parts are
// lower-cased. A letter whose other case is not in the code page stays as typed, as "5µ" shows.
TEST(RecordRules, ShelfMarkNormalForm)
{
    using records::ShelfMarkPart;
    const struct { const char16_t *text; ShelfMarkPart part; const char16_t *normal; } cases[] = {
        {u" р- 12 а ", ShelfMarkPart::Fond, u"Р-12А"},
        {u"ё і ў r", ShelfMarkPart::Fond, u"ЁІЎR"},
        {u"12 А Б", ShelfMarkPart::Opis, u"12аб"},
        {u"Ё1 X", ShelfMarkPart::Unit, u"ё1x"},
        {u"a\u00A0b", ShelfMarkPart::Fond, u"A\u00A0B"}, // only code 32 is removed
        {u"5µ", ShelfMarkPart::Fond, u"5µ"},              // its capital is not in the code page
        {u"", ShelfMarkPart::Unit, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(records::ShelfMarkNormalForm(QString::fromUtf16(c.text), c.part), QString::fromUtf16(c.normal));
    }
}

TEST(RecordRules, RequiredFieldRules)
{
    using records::CardFields;
    // CardFields holds fond, opis, unit and title in that order. With all four filled, OkCheck
    // returns an empty optional.
    EXPECT_FALSE(records::OkCheck({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("t")}));
    // OkCheck reports only the first gap, in the order fond, opis, unit, title. It gives the
    // message and the object name of the edit to focus. The title's message is worded differently
    // from the other three.
    const struct { CardFields fields; const char16_t *message; const char *focus; } okCases[] = {
        {{{}, {}, {}, {}}, u"Поле «Фонд» не может быть пустым", "edFond"},
        {{QStringLiteral("1"), {}, {}, {}}, u"Поле «Опись» не может быть пустым", "edOpis"},
        {{QStringLiteral("1"), QStringLiteral("2"), {}, QStringLiteral("t")}, u"Поле «Дело» не может быть пустым", "edUnit"},
        {{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), {}}, u"Пожалуйста заполните поле «Заголовок»", "edTitle"},
    };
    for (const auto &c : okCases) {
        const auto problem = records::OkCheck(c.fields);
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->message, QString::fromUtf16(c.message));
        EXPECT_EQ(problem->field, QLatin1String(c.focus));
    }
    // The combined check lists in its own order, with the labels' captions.
    EXPECT_EQ(records::MissingFieldsText(records::MissingRequiredFields({QStringLiteral("1"), QStringLiteral("2"), {}, {}})),
              QStringLiteral("Пожалуйста заполните следующие поля: Заголовок фотодокумента, Ед. хр."));
    EXPECT_EQ(records::MissingRequiredFields({{}, {}, {}, {}}),
              (QStringList{QStringLiteral("Заголовок фотодокумента"), QStringLiteral("Фонд"), QStringLiteral("Опись"),
                           QStringLiteral("Ед. хр.")}));
}

// The checks find the edits through their object names, so the names set below are what links each
// widget to its field.
TEST(RecordRules, CardChecksShowTheirMessagesAndFocusTheEdit)
{
    ScriptedDialogs dialogs;
    QWidget card;
    auto *layout = new QVBoxLayout(&card);
    QLineEdit *edFond = new QLineEdit(QStringLiteral("Р-1"));
    QLineEdit *edOpis = new QLineEdit;
    QLineEdit *edUnit = new QLineEdit;
    QPlainTextEdit *edTitle = new QPlainTextEdit(QStringLiteral("Парад"));
    edFond->setObjectName(QStringLiteral("edFond"));
    edOpis->setObjectName(QStringLiteral("edOpis"));
    edUnit->setObjectName(QStringLiteral("edUnit"));
    edTitle->setObjectName(QStringLiteral("edTitle"));
    for (QWidget *w : {static_cast<QWidget *>(edFond), static_cast<QWidget *>(edOpis), static_cast<QWidget *>(edUnit),
                       static_cast<QWidget *>(edTitle)})
        layout->addWidget(w);
    card.show();
    card.activateWindow();
    // hasFocus is only true in an active window, so the test waits for activation before checking
    // where the focus went.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    edFond->setFocus();

    // Opis, unit and title are all filled? No: opis and unit are empty here, yet only the first
    // gap, opis, is shown, and the focus moves to its edit.
    EXPECT_FALSE(CardOkCheck(&card));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("Поле «Опись» не может быть пустым"));
    EXPECT_EQ(dialogs.messages()[0].caption, ui::applicationTitle());
    EXPECT_EQ(dialogs.messages()[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(edOpis->hasFocus());

    dialogs.clear();
    edTitle->clear();
    // Silent mode returns false and shows no dialog.
    EXPECT_TRUE(CheckRequiredFields(&card, true) == false);
    EXPECT_TRUE(dialogs.messages().isEmpty()); // silent
    // The loud mode shows one warning that lists every missing field; here opis and unit are still
    // empty and the title was cleared.
    EXPECT_FALSE(CheckRequiredFields(&card, false));
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text,
              QStringLiteral("Пожалуйста заполните следующие поля: Заголовок фотодокумента, Опись, Ед. хр."));
    EXPECT_EQ(dialogs.messages()[0].caption, QStringLiteral("Не заполнены обязательные поля"));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Warning);

    dialogs.clear();
    edOpis->setText(QStringLiteral("1"));
    edUnit->setText(QStringLiteral("2"));
    edTitle->setPlainText(QStringLiteral("Парад"));
    // With all four filled, both checks pass and neither shows anything.
    EXPECT_TRUE(CardOkCheck(&card));
    EXPECT_TRUE(CheckRequiredFields(&card, false));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

// In exact mode ("=") the save composes custom_date from year, month and day. A year alone gives
// the year followed by "г.", joined by a no-break space. A month and a year give the month's name
// and the year. A full date gives dd.MM.yyyy, with the year padded to four digits (33 gives 0033).
// The date column is filled only when all three parts are present.
TEST_F(Documents, SaveComposesTheExactDate)
{
    const QVariant none;
    const struct {
        QVariant year, month, day;
        const char16_t *text;
        const char *hex; // the stored bytes: the no-break space must reach the table as 0xA0
        const char *date;
    } cases[] = {
        {1945, none, none, u"1945\u00A0г.", "31393435A0E32E", nullptr},
        {1945, none, 9, u"1945\u00A0г.", "31393435A0E32E", nullptr}, // a day without a month is ignored
        {2001, 1, none, u"январь 2001 г.", nullptr, nullptr},
        {1945, 5, none, u"май 1945 г.", nullptr, nullptr},
        {1945, 0, none, u" 1945 г.", nullptr, nullptr}, // month 0 names no month
        {2001, 1, 1, u"01.01.2001", nullptr, "2001-01-01"},
        {1945, 5, 9, u"09.05.1945", nullptr, "1945-05-09"},
        {2000, 2, 29, u"29.02.2000", nullptr, "2000-02-29"},
        {33, 12, 31, u"31.12.0033", nullptr, "0033-12-31"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        // Cases marked none pass a null QVariant, so those columns are saved empty.
        const int id = addDocument({{QStringLiteral("date_func"), QStringLiteral("=")},
                                    {QStringLiteral("year"), c.year},
                                    {QStringLiteral("month"), c.month},
                                    {QStringLiteral("day"), c.day}});
        EXPECT_EQ(stored(id, QStringLiteral("custom_date")).toString(), QString::fromUtf16(c.text));
        EXPECT_EQ(stored(id, QStringLiteral("date_func")).toString(), QStringLiteral("="));
        // The hex form checks the bytes in the table as well as the decoded text.
        if (c.hex) {
            EXPECT_EQ(stored(id, QStringLiteral("HEX(custom_date)")).toString(), QLatin1String(c.hex));
        }
        if (c.date) {
            EXPECT_EQ(stored(id, QStringLiteral("date")).toDate(), QDate::fromString(QLatin1String(c.date), Qt::ISODate));
        } else {
            EXPECT_TRUE(stored(id, QStringLiteral("date")).isNull());
        }
    }
}

TEST_F(Documents, OtherDateModesAndAMissingYearLeaveTheDateAlone)
{
    // Exact mode without a year becomes inexact and keeps the typed text.
    int id = addDocument({{QStringLiteral("date_func"), QStringLiteral("=")},
                          {QStringLiteral("month"), 5},
                          {QStringLiteral("custom_date"), QStringLiteral("весна")}});
    // Exact mode with no year is saved as "!", and the typed text is kept as it was.
    EXPECT_EQ(stored(id, QStringLiteral("date_func")).toString(), QStringLiteral("!"));
    EXPECT_EQ(stored(id, QStringLiteral("custom_date")).toString(), QStringLiteral("весна"));
    EXPECT_TRUE(stored(id, QStringLiteral("date")).isNull());

    // Modes "!" and "N" neither compose text nor check the date, so 31 February is saved without
    // complaint and the date column stays empty.
    for (const char *mode : {"!", "N"}) {
        id = addDocument({{QStringLiteral("date_func"), QLatin1String(mode)},
                          {QStringLiteral("year"), 1945}, {QStringLiteral("month"), 2}, {QStringLiteral("day"), 31},
                          {QStringLiteral("custom_date"), QStringLiteral("около 1945")}});
        EXPECT_EQ(stored(id, QStringLiteral("custom_date")).toString(), QStringLiteral("около 1945"));
        EXPECT_TRUE(stored(id, QStringLiteral("date")).isNull());
    }

    // A complete date changed to month and year: the text follows, the full date stays.
    id = addDocument({{QStringLiteral("date_func"), QStringLiteral("=")},
                      {QStringLiteral("year"), 1945}, {QStringLiteral("month"), 5}, {QStringLiteral("day"), 9}});
    // Clearing the day recomposes the text to month and year, but the date column keeps the full
    // date from the earlier save.
    db->myDocs.setValue(QStringLiteral("day"), QVariant());
    db->myDocs.post();
    EXPECT_EQ(stored(id, QStringLiteral("custom_date")).toString(), QStringLiteral("май 1945 г."));
    EXPECT_EQ(stored(id, QStringLiteral("date")).toDate(), QDate(1945, 5, 9));
}

TEST_F(Documents, AnImpossibleDateIsRefusedAndTheRowKept)
{
    // Each entry is impossible for a different reason: 29 February in a non-leap year, 31 April,
    // month 13, year 0, day 0, and month 0 with a day given.
    const struct { int year, month, day; } impossible[] = {{2001, 2, 29}, {1945, 4, 31}, {1945, 13, 1}, {0, 1, 1}, {1945, 5, 0}, {1945, 0, 9}};
    for (const auto &d : impossible) {
        SCOPED_TRACE(testing::Message() << d.year << "-" << d.month << "-" << d.day);
        db->NewDocument(false, false);
        db->myDocs.setValue(QStringLiteral("fnum"), QStringLiteral("Р-5"));
        db->myDocs.setValue(QStringLiteral("date_func"), QStringLiteral("="));
        db->myDocs.setValue(QStringLiteral("year"), d.year);
        db->myDocs.setValue(QStringLiteral("month"), d.month);
        db->myDocs.setValue(QStringLiteral("day"), d.day);
        try {
            // Each refused save throws Error with this exact message. The row stays in Insert
            // state with what was typed, and onum and fond_id stay null. This shows that nothing
            // derived was written into the row before the refusal.
            db->myDocs.post();
            ADD_FAILURE() << "saved";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid argument to date encode"));
        }
        EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);
        EXPECT_EQ(db->myDocs.value(QStringLiteral("fnum")).toString(), QStringLiteral("Р-5"));
        EXPECT_EQ(db->myDocs.value(QStringLiteral("day")).toInt(), d.day);
        EXPECT_TRUE(db->myDocs.value(QStringLiteral("onum")).isNull()); // nothing filled in by a refused save
        EXPECT_TRUE(db->myDocs.value(QStringLiteral("fond_id")).isNull());
        db->myDocs.cancel();
    }
    // A month past the month names is refused even without a day.
    db->NewDocument(false, false);
    db->myDocs.setValue(QStringLiteral("date_func"), QStringLiteral("="));
    db->myDocs.setValue(QStringLiteral("year"), 1945);
    // Month 13 is refused even without a day, and after all the refusals the table still holds no
    // rows.
    db->myDocs.setValue(QStringLiteral("month"), 13);
    EXPECT_THROW(db->myDocs.post(), Error);
    db->myDocs.cancel();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);

    // Editing a stored row: the same refusal, the row stays in edit state with the typed values.
    const int id = addDocument({{QStringLiteral("date_func"), QStringLiteral("=")}, {QStringLiteral("year"), 1945},
                                {QStringLiteral("month"), 5}, {QStringLiteral("day"), 9}});
    // An edit to 30 February is refused the same way. The row stays in Edit state and the table
    // keeps the text from the last good save.
    db->myDocs.setValue(QStringLiteral("month"), 2);
    db->myDocs.setValue(QStringLiteral("day"), 30);
    EXPECT_THROW(db->myDocs.post(), Error);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Edit);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("month")).toInt(), 2);
    EXPECT_EQ(stored(id, QStringLiteral("custom_date")).toString(), QStringLiteral("09.05.1945"));
}

TEST_F(Documents, SaveFillsAbsentShelfMarkAndDerivesSortKeys)
{
    int id = addDocument({{QStringLiteral("caption"), QStringLiteral("Без шифра")}});
    // CONCAT returns NULL if any argument is NULL, so "[||]" proves that an absent shelf mark is
    // stored as three empty strings and not as nulls. The sheet defaults to 1 and every key to 0.
    EXPECT_EQ(stored(id, QStringLiteral("CONCAT('[', fnum, '|', onum, '|', dnum, ']')")).toString(), QStringLiteral("[||]"));
    EXPECT_EQ(stored(id, QStringLiteral("list")).toInt(), 1);
    EXPECT_EQ(stored(id, QStringLiteral("create_date")).toDate(), QDate(2020, 2, 29)); // a bound date arrives whole
    EXPECT_EQ(stored(id, QStringLiteral("CONCAT(fond_id, ',', opis_id, ',', unit_id)")).toString(), QStringLiteral("0,0,0"));

    // The fond key comes from FirstDigitRun ("Р-12а3" gives 12). The opis and unit keys come from
    // LeadingNumber ("а12" gives 0, "x1f" gives 31, "-3" gives -3). A value that overflows gives
    // 0.
    const struct { const char16_t *fnum, *onum, *dnum; const char *keys; } cases[] = {
        {u"Р-12а3", u"3", u"а12", "12,3,0"},
        {u"Р-2", u"-3", u"x1f", "2,-3,31"},
        {u"Ф99999999999", u"2147483648", u"45а", "0,0,45"},
    };
    for (const auto &c : cases) {
        id = addDocument({{QStringLiteral("fnum"), QString::fromUtf16(c.fnum)},
                          {QStringLiteral("onum"), QString::fromUtf16(c.onum)},
                          {QStringLiteral("dnum"), QString::fromUtf16(c.dnum)},
                          {QStringLiteral("list"), 4}});
        EXPECT_EQ(stored(id, QStringLiteral("CONCAT(fond_id, ',', opis_id, ',', unit_id)")).toString(), QLatin1String(c.keys));
        EXPECT_EQ(stored(id, QStringLiteral("list")).toInt(), 4);
    }
    // Keys follow every later save.
    db->myDocs.setValue(QStringLiteral("dnum"), QStringLiteral("7"));
    db->myDocs.post();
    EXPECT_EQ(stored(id, QStringLiteral("unit_id")).toInt(), 7);
}

TEST_F(Documents, NewDocumentCopyModes)
{
    // The source fills nearly every column, so each mode's table of expected columns shows exactly
    // what is copied and what is left empty.
    const QVariantMap source = {
        {QStringLiteral("fnum"), QStringLiteral("Р-123")}, {QStringLiteral("onum"), QStringLiteral("1")},
        {QStringLiteral("dnum"), QStringLiteral("45а")}, {QStringLiteral("list"), 7},
        {QStringLiteral("caption"), QStringLiteral("Парад")}, {QStringLiteral("date_func"), QStringLiteral("=")},
        {QStringLiteral("year"), 1945}, {QStringLiteral("month"), 5},
        {QStringLiteral("author"), QStringLiteral("Халдей")}, {QStringLiteral("location"), QStringLiteral("Москва")},
        {QStringLiteral("topic_list"), QStringLiteral("7.;5.12.;")}, {QStringLiteral("topics"), 70000},
        {QStringLiteral("media_type"), 5}, {QStringLiteral("side"), 2},
        {QStringLiteral("annotation"), QStringLiteral("строка 1\r\nстрока 2")}, {QStringLiteral("notes"), QStringLiteral("n")},
        {QStringLiteral("shot_count"), 3}, {QStringLiteral("list_end"), QStringLiteral("2")},
        {QStringLiteral("building"), QStringLiteral("Главное")}, {QStringLiteral("storage"), QStringLiteral("2а")},
        {QStringLiteral("stellage"), 1}, {QStringLiteral("locker"), 2}, {QStringLiteral("shelf"), 3}, {QStringLiteral("box"), 4},
        {QStringLiteral("file"), 1}, {QStringLiteral("doctype"), 6},
    };
    addDocument(source);
    const QString composed = db->myDocs.value(QStringLiteral("custom_date")).toString();
    ASSERT_EQ(composed, QStringLiteral("май 1945 г."));

    // Each mode: the columns set in the new row; every other column must be empty.
    const QVariant null;
    const struct {
        bool base, all;
        QVariantMap expected;
    } modes[] = {
        {false, false,
         {{QStringLiteral("media_type"), 1}, {QStringLiteral("side"), 1}, {QStringLiteral("create_date"), QDate(2020, 2, 29)}}},
        {true, false,
         {{QStringLiteral("fnum"), QStringLiteral("Р-123")}, {QStringLiteral("onum"), QStringLiteral("1")},
          {QStringLiteral("dnum"), QStringLiteral("45а")}, {QStringLiteral("list"), 8},
          {QStringLiteral("date_func"), QStringLiteral("N")}, {QStringLiteral("media_type"), 1},
          {QStringLiteral("side"), 1}, {QStringLiteral("create_date"), QDate(2020, 2, 29)}}},
        {false, true, // CopyAll implies CopyBase; the day is empty in the source and stays empty
         {{QStringLiteral("fnum"), QStringLiteral("Р-123")}, {QStringLiteral("onum"), QStringLiteral("1")},
          {QStringLiteral("dnum"), QStringLiteral("45а")}, {QStringLiteral("list"), 8},
          {QStringLiteral("caption"), QStringLiteral("Парад")}, {QStringLiteral("custom_date"), composed},
          {QStringLiteral("author"), QStringLiteral("Халдей")}, {QStringLiteral("location"), QStringLiteral("Москва")},
          {QStringLiteral("topic_list"), QStringLiteral("7.;5.12.;")}, {QStringLiteral("topics"), 70000},
          {QStringLiteral("date_func"), QStringLiteral("=")}, {QStringLiteral("year"), 1945}, {QStringLiteral("month"), 5},
          {QStringLiteral("media_type"), 5}, {QStringLiteral("side"), 1}, {QStringLiteral("create_date"), QDate(2020, 2, 29)}}},
    };
    for (const auto &mode : modes) {
        SCOPED_TRACE(testing::Message() << "CopyBase " << mode.base << " CopyAll " << mode.all);
        // After each cancel, last() makes the single stored row current again, so every mode
        // copies from the same source.
        db->myDocs.last();
        db->NewDocument(mode.base, mode.all);
        ASSERT_EQ(db->myDocs.state(), DatasetState::Insert);
        // Every column is checked: an expected column must be non-null and equal as text, and any
        // other column must be null.
        for (int c = 0; c < db->myDocs.columnCount(); ++c) {
            const QString column = db->myDocs.columnName(c);
            SCOPED_TRACE(column.toStdString());
            const QVariant v = db->myDocs.value(c);
            if (mode.expected.contains(column)) {
                EXPECT_FALSE(v.isNull());
                EXPECT_EQ(v.toString(), mode.expected.value(column).toString());
            } else {
                EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
            }
        }
        db->myDocs.cancel();
    }
    // Cancelling the three new rows stored nothing, so only the source row remains.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 1);
}

TEST_F(Documents, NewDocumentCopiesOnlyExactDatesAndStartsFromAnEmptyList)
{
    // Nothing to copy from: empty texts and the first sheet.
    db->NewDocument(true, false);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("fnum")).toString(), QString());
    EXPECT_FALSE(db->myDocs.value(QStringLiteral("fnum")).isNull());
    EXPECT_EQ(db->myDocs.value(QStringLiteral("list")).toInt(), 1);
    db->myDocs.cancel();

    addDocument({{QStringLiteral("date_func"), QStringLiteral("!")}, {QStringLiteral("year"), 1950},
                 {QStringLiteral("custom_date"), QStringLiteral("1950-е")}, {QStringLiteral("list"), 65535}});
    // In a "!" source the mode and text are copied but the year is not; only exact dates carry
    // their parts over. The sheet 65535 plus one becomes 65536.
    db->NewDocument(true, true);
    EXPECT_EQ(db->myDocs.value(QStringLiteral("date_func")).toString(), QStringLiteral("!"));
    EXPECT_EQ(db->myDocs.value(QStringLiteral("custom_date")).toString(), QStringLiteral("1950-е"));
    EXPECT_TRUE(db->myDocs.value(QStringLiteral("year")).isNull());
    EXPECT_EQ(db->myDocs.value(QStringLiteral("list")).toInt(), 65536); // no 16-bit wrap to 0
    db->myDocs.post();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 2);
}

// Deleting a document removes its row in photos and its publications, but only those whose doc_id
// is the deleted id.
TEST_F(Documents, DeleteTakesTheImageAndPublicationsAlong)
{
    const int keep = addDocument({{QStringLiteral("caption"), QStringLiteral("остаётся")}});
    const int gone = addDocument({{QStringLiteral("caption"), QStringLiteral("удаляется")}});
    for (int id : {keep, gone}) {
        db->MyServer.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (:id, 'i', 't')"),
                             {{QStringLiteral("id"), id}});
        for (int i = 0; i < 3; ++i)
            db->MyServer.execute(QStringLiteral("INSERT INTO publications (doc_id, publication) VALUES (:id, 'журнал')"),
                                 {{QStringLiteral("id"), id}});
    }
    ASSERT_TRUE(db->myDocs.locate(QStringLiteral("id"), gone));
    db->DeleteDocument();

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE id = %1").arg(gone)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = %1").arg(gone)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM publications WHERE doc_id = %1").arg(gone)), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = %1").arg(keep)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM publications WHERE doc_id = %1").arg(keep)), 3);
    EXPECT_EQ(db->myDocs.recordCount(), 1);

    // A row being inserted is only dropped; an empty list is left alone.
    db->NewDocument(false, false);
    db->DeleteDocument();
    EXPECT_EQ(db->myDocs.recordCount(), 1);
    // The second call deletes the last stored row, and the third, on an empty list, does nothing
    // and does not throw.
    db->DeleteDocument();
    EXPECT_NO_THROW(db->DeleteDocument());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM photos")), 0);
}

// While the row is being inserted the title is the fixed "new document" text. Once saved, it reads
// "Ф.<fond>. Оп.<opis>. Д.<unit>. Л.<sheet> — <caption>", taken from the current values, so edits
// that are not yet saved show at once.
TEST_F(Documents, DocumentTitle)
{
    db->NewDocument(false, false);
    db->myDocs.setValue(QStringLiteral("fnum"), QStringLiteral("Р-123"));
    db->myDocs.setValue(QStringLiteral("onum"), QStringLiteral("1"));
    db->myDocs.setValue(QStringLiteral("dnum"), QStringLiteral("45а"));
    db->myDocs.setValue(QStringLiteral("list"), 3);
    db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Парад на площади"));
    EXPECT_EQ(db->DocumentTitle(), QStringLiteral("Новый документ"));
    db->myDocs.post();
    EXPECT_EQ(db->DocumentTitle(), QString::fromUtf16(u"Ф.Р-123. Оп.1. Д.45а. Л.3 \u2014 Парад на площади"));
    // Unsaved edits show at once.
    db->myDocs.setValue(QStringLiteral("caption"), QStringLiteral("Салют"));
    EXPECT_EQ(db->DocumentTitle(), QString::fromUtf16(u"Ф.Р-123. Оп.1. Д.45а. Л.3 \u2014 Салют"));
    db->myDocs.post();
    // The dash is the code page's em dash.
    EXPECT_EQ(cp1251::encode(QString(QChar(0x2014))), QByteArray("\x97"));
}
