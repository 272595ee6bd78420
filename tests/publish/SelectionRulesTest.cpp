// The selection's rules without a window: the ids text, the selection file and the names of
// exported images.
#include "publish/Selection.h"
#include "store/Cp1251.h"
#include "store/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <variant>

namespace {

// One call on a start text: '+' passes arg to appended as text, '-' parses arg to a number and
// passes it to removed.
struct IdsStep
{
    const char *start;
    char op; // '+' appends, '-' removes
    const char *arg;
    const char *expected;
};

TEST(SelectionIds, AddAndRemoveFollowTheRulesInOrder)
{
    // Appending keeps duplicates ("7, 12" plus "7" gives "7, 12, 7"). An empty argument adds
    // nothing, and a list of several ids is added whole. Removing takes out one occurrence only,
    // and only of the whole number: 12 leaves 112 and 212 alone. The remaining ids are joined with
    // ", " whether the removed id was first, middle, last or alone. Removing from empty text gives
    // empty text.
    const IdsStep steps[] = {
        {"", '+', "7", "7"},
        {"7", '+', "12", "7, 12"},
        {"7, 12", '+', "7", "7, 12, 7"},
        {"7, 12", '+', "", "7, 12"},
        {"7, 12", '+', "40, 41", "7, 12, 40, 41"},
        {"7, 12, 7", '-', "7", "7, 12"}, // the last occurrence goes first (rule 2 before rule 3)
        {"7, 12", '-', "7", "12"},
        {"7", '-', "7", ""},
        {"7, 12, 40", '-', "12", "7, 40"},
        {"7, 12, 40", '-', "40", "7, 12"},
        {"7, 12, 40", '-', "7", "12, 40"},
        {"15, 25", '-', "5", "15, 25"},
        {"7, 112", '-', "12", "7, 112"},
        {"112, 7", '-', "12", "112, 7"},
        {"7, 112, 40", '-', "12", "7, 112, 40"},
        {"12, 112", '-', "12", "112"},
        {"112, 12", '-', "12", "112"},
        {"7, 212, 12, 9", '-', "12", "7, 212, 9"},
        {"", '-', "12", ""},
    };
    for (const IdsStep &s : steps) {
        const QString start = QString::fromUtf8(s.start);
        // For '-', arg goes through QByteArray::toLongLong. Every removal row has a plain number
        // there.
        const QString result = s.op == '+' ? selection::appended(start, QString::fromUtf8(s.arg))
                                           : selection::removed(start, QByteArray(s.arg).toLongLong());
        EXPECT_EQ(result, QString::fromUtf8(s.expected)) << s.start << ' ' << s.op << ' ' << s.arg;
    }
}

// contains compares whole ids. 12 is not found in "112" or "121", and 5 is not found in "15, 25",
// while 112 is found in "7, 112".
TEST(SelectionIds, MembershipNeverMatchesInsideALongerNumber)
{
    const struct
    {
        const char *ids;
        qint64 id;
        bool member;
    } cases[] = {
        {"", 12, false},      {"12", 12, true},      {"112", 12, false},   {"7, 112", 12, false},
        {"112, 7", 12, false}, {"7, 112, 9", 12, false}, {"7, 121, 9", 12, false}, {"7, 12", 12, true},
        {"12, 7", 12, true},  {"7, 12, 9", 12, true},  {"7, 112", 112, true}, {"15, 25", 5, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(selection::contains(QString::fromUtf8(c.ids), c.id), c.member) << c.ids << " / " << c.id;
}

TEST(SelectionIds, OnlyDecimalIdsJoinedByCommaAndSpaceAreAnIdsText)
{
    // Empty text counts as ids text. "0" alone passes although a leading zero ("07") does not. 18
    // digits pass, and the 19 digits of the bad list do not.
    for (const char *good : {"", "7", "0", "12, 7, 40", "7, 7", "123456789012345678"})
        EXPECT_TRUE(selection::isIdsText(QString::fromUtf8(good))) << good;
    // Refused are other separators or spacing, spaces at either end, a trailing or leading
    // separator, signs, exponents, leading zeros, control characters, full-width digits, a
    // no-break space and SQL text.
    for (const char *bad : {"7,12", "7,  12", " 7", "7 ", "7, ", ", 7", "-1", "+1", "1e3", "7; 12", "07", "7, 012",
                            "1) OR (1=1", "7\n", "7\r", "7, 12\t", "１２", "1234567890123456789", "7,\u00a012"})
        EXPECT_FALSE(selection::isIdsText(QString::fromUtf8(bad))) << bad;
    // filterFor throws on text that fails isIdsText, and otherwise puts the ids text unchanged
    // into an IN clause.
    EXPECT_THROW(selection::filterFor(QStringLiteral("1) OR (1=1")), Error);
    EXPECT_EQ(selection::filterFor(QStringLiteral("7, 12")), QStringLiteral("id IN (7, 12)"));
}

// Each test gets its own temporary folder. write puts bytes into a named file there and returns
// its path, and read returns an empty array for a file it cannot open.
class SelectionFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(SelectionFileTest, SavedBytesAreTheTitleInWindows1251CrLfAndTheIdsWithoutLineEnd)
{
    const QString file = path(QStringLiteral("trip.txt"));
    selection::writeSelectionFile(file, {QStringLiteral("Поездка"), QStringLiteral("7, 12")});
    // The title line ends with CR LF, and the ids line has no line end at all.
    EXPECT_EQ(read(file), QByteArray("\xCF\xEE\xE5\xE7\xE4\xEA\xE0\r\n7, 12"));
    const selection::SelectionFile back = selection::readSelectionFile(file);
    EXPECT_EQ(back.title, QStringLiteral("Поездка"));
    EXPECT_EQ(back.ids, QStringLiteral("7, 12"));

    // With empty ids the file is the title and CR LF only, which reads back as empty ids.
    selection::writeSelectionFile(file, {QStringLiteral("Т"), QString()});
    EXPECT_EQ(read(file), QByteArray("\xD2\r\n"));
    EXPECT_TRUE(selection::readSelectionFile(file).ids.isEmpty());
}

TEST_F(SelectionFileTest, ReadingTakesLfOrCrLfAFinalLineEndAndIgnoresWhatFollows)
{
    const struct
    {
        QByteArray bytes;
        const char *title;
        const char *ids;
    } cases[] = {
        {"T\r\n7, 12", "T", "7, 12"},
        {"T\n7, 12", "T", "7, 12"},
        {"T\r\n7, 12\r\n", "T", "7, 12"},
        {"T\n7, 12\n", "T", "7, 12"},
        {"T\r\n7, 12\r\nanything at all; DROP TABLE documents\r\n", "T", "7, 12"},
        {"T", "T", ""},
        {"T\r\n", "T", ""},
        {"", "", ""},
        {"\xCF\xEE\xE5\xE7\xE4\xEA\xE0\n1", "Поездка", "1"},
    };
    for (const auto &c : cases) {
        // Every case writes to the same f.txt. Opening WriteOnly truncates it, so no bytes of an
        // earlier case remain.
        const selection::SelectionFile f = selection::readSelectionFile(write(QStringLiteral("f.txt"), c.bytes));
        EXPECT_EQ(f.title, QString::fromUtf8(c.title)) << c.bytes.toStdString();
        EXPECT_EQ(f.ids, QString::fromUtf8(c.ids)) << c.bytes.toStdString();
    }
}

TEST_F(SelectionFileTest, HostileOrBrokenFilesAreRefusedWithAMessage)
{
    // Each of these must be refused: ids that fail the ids-text rules, a NUL inside the ids, and
    // bytes that are not text. The NUL case gives an explicit length of 9, since a plain literal
    // would end at the NUL.
    const QByteArray hostile[] = {
        "T\r\n7, 12) OR (1=1",
        "T\r\n7, 12); DELETE FROM documents; --",
        "T\r\n7,12",
        "T\r\n7, 12, ",
        "T\r\n-1",
        QByteArray("T\r\n7\0, 12", 9),
        "T\r\n\xFF\xFE\x00\x01",
        "\x89PNG\r\n\x1a\n\0\0\0\rIHDR",
    };
    for (const QByteArray &bytes : hostile) {
        try {
            selection::readSelectionFile(write(QStringLiteral("bad.txt"), bytes));
            ADD_FAILURE() << "accepted: " << bytes.toStdString();
        } catch (const Error &e) {
            // The message names the file and shows the expected form by the example "12, 7, 40".
            EXPECT_TRUE(e.message().contains(QStringLiteral("bad.txt"))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("12, 7, 40"))) << e.message().toStdString();
        }
    }
    // Far too large to be a selection: refused before it is read into memory.
    QFile big(path(QStringLiteral("big.txt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // resize sets the length to 65 × 1024 × 1024 = 68,157,440 bytes without writing any, so the
    // file's size alone is what must make the read fail.
    ASSERT_TRUE(big.resize(qint64(65) * 1024 * 1024));
    big.close();
    EXPECT_THROW(selection::readSelectionFile(big.fileName()), Error);

    try {
        selection::readSelectionFile(path(QStringLiteral("missing.txt")));
        ADD_FAILURE() << "a missing file was read";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("missing.txt")));
    }
    // A folder path has to be refused as well.
    EXPECT_THROW(selection::readSelectionFile(dir.path()), Error);
}

TEST_F(SelectionFileTest, EveryKindOfFileIsReadAsWrittenOrRefusedNamingIt)
{
    const QString fifo = path(QStringLiteral("канал.txt"));
    // mkfifo makes a named pipe. Opening one for reading blocks until a writer opens it, which is
    // why the reads below run on another thread.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // file(bytes) returns a maker that writes f.txt when the case runs, not when the table is
    // built, since all cases share that name. named returns a fixed path.
    const auto file = [this](const QByteArray &bytes) { return [this, bytes] { return write(QStringLiteral("f.txt"), bytes); }; };
    const auto named = [](const QString &p) { return [p] { return p; }; };
    const QByteArray digits1M(1024 * 1024, '7');
    // The limits are traced on both sides. A 1000-character title is read and a 1001-character one
    // refused. A 10-digit id is read and an 11-digit one refused. A 1 MB line of digits is refused
    // for its digit count, while 10 MB lines are refused by the 8 MB limit.
    const struct
    {
        const char *what;
        std::function<QString()> make;
        const char *title; // what a readable file gives
        const char *ids;
        const char *refusal; // else: a part of the message, which names the file as well
    } cases[] = {
        {"LF", file("T\n7, 12"), "T", "7, 12", nullptr},
        {"CR LF", file("T\r\n7, 12\r\n"), "T", "7, 12", nullptr},
        {"bare CR", file("T\r7, 12"), "T", "7, 12", nullptr},
        {"bare CR at the end too", file("T\r7, 12\r"), "T", "7, 12", nullptr},
        {"bare CR, lines after the second ignored", file("T\r7, 12\rnot ids\r"), "T", "7, 12", nullptr},
        {"CR CR LF of a file converted twice", file("T\r\n7\r\r\n"), "T", "7", nullptr},
        {"the title alone, ended by CR", file("T\r"), "T", "", nullptr},
        {"a Cyrillic title ended by CR", file("\xCF\xEE\xE5\xE7\xE4\xEA\xE0\r1"), "Поездка", "1", nullptr},
        {"a title of 1000 characters", file(QByteArray(1000, 'a') + "\r\n1"), nullptr, "1", nullptr},
        {"a title of 1001 characters", file(QByteArray(1001, 'a') + "\r\n1"), nullptr, nullptr, "1000 знаков"},
        {"a 10 MB title line", file(QByteArray(10 * 1024 * 1024, 'a')), nullptr, nullptr, "8 МБ"},
        {"an id of 10 digits", file("T\r\n2147483647"), "T", "2147483647", nullptr},
        {"an id of 11 digits", file("T\r\n7, 21474836470"), nullptr, nullptr, "10 цифр"},
        {"a 1 MB line of digits", file("T\r\n" + digits1M), nullptr, nullptr, "10 цифр"},
        {"a 10 MB line of digits", file("T\r\n" + QByteArray(10 * 1024 * 1024, '7')), nullptr, nullptr, "8 МБ"},
        {"a FIFO", named(fifo), nullptr, nullptr, "канал"},
        {"a device", named(QStringLiteral("/dev/null")), nullptr, nullptr, "устройство"},
        {"a folder", named(dir.path()), nullptr, nullptr, "папка"},
        {"a missing file", named(path(QStringLiteral("нет.txt"))), nullptr, nullptr, "нет.txt"},
    };
    for (const auto &c : cases) {
        const QString target = c.make();
        // Read beside the test, so that a read that waits (on a FIFO) fails the case instead of the run.
        auto reading = std::async(std::launch::async, [target]() -> std::variant<selection::SelectionFile, QString> {
            try {
                return selection::readSelectionFile(target);
            } catch (const Error &e) {
                return e.message();
            }
        });
        if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": the read waits";
            // Opening the FIFO for writing without blocking gives the waiting reader a writer, and
            // closing it gives end of file. Without this, reading.wait() and the future's
            // destructor would block the whole run.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            reading.wait();
            ::close(writer);
            continue;
        }
        const auto result = reading.get();
        if (c.refusal) {
            if (!std::holds_alternative<QString>(result)) {
                ADD_FAILURE() << c.what << ": read as a selection";
                continue;
            }
            const QString message = std::get<QString>(result);
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusal))) << c.what << ": " << message.toStdString();
            EXPECT_TRUE(message.contains(QFileInfo(target).fileName())) << c.what << ": " << message.toStdString();
            // A message under 400 characters cannot carry much of the file's content.
            EXPECT_LT(message.size(), 400) << c.what << ": the message quotes none of the file";
        } else {
            if (!std::holds_alternative<selection::SelectionFile>(result)) {
                ADD_FAILURE() << c.what << ": " << std::get<QString>(result).toStdString();
                continue;
            }
            const auto &read = std::get<selection::SelectionFile>(result);
            // A null title marks a case whose long title is not compared.
            if (c.title) {
                EXPECT_EQ(read.title, QString::fromUtf8(c.title)) << c.what;
            }
            EXPECT_EQ(read.ids, QString::fromUtf8(c.ids)) << c.what;
        }
    }
}

TEST_F(SelectionFileTest, AFailedWriteLeavesThePreviousFileIntact)
{
    const QString file = path(QStringLiteral("keep.txt"));
    // The first write gives keep.txt known content, which the refused write must leave unchanged.
    selection::writeSelectionFile(file, {QStringLiteral("A"), QStringLiteral("1")});
    // A title the code page cannot hold is refused before the file is touched.
    EXPECT_THROW(selection::writeSelectionFile(file, {QStringLiteral("漢字"), QStringLiteral("2")}), Error);
    EXPECT_EQ(read(file), QByteArray("A\r\n1"));
    // A path inside a folder that does not exist must throw rather than be created.
    EXPECT_THROW(selection::writeSelectionFile(path(QStringLiteral("no/such/folder/x.txt")), {QStringLiteral("A"), {}}),
                 Error);
    // ".txt" is added only to a name without a suffix, another suffix is kept, and an empty name
    // stays empty.
    EXPECT_EQ(selection::withTextExtension(QStringLiteral("/tmp/trip")), QStringLiteral("/tmp/trip.txt"));
    EXPECT_EQ(selection::withTextExtension(QStringLiteral("/tmp/trip.lst")), QStringLiteral("/tmp/trip.lst"));
    EXPECT_EQ(selection::withTextExtension(QString()), QString());
}

TEST(SelectionExportName, TenCharactersAreReplacedAndTheCaptionIsCutTo120)
{
    // The name is the id, '_', the caption with the replaced characters turned into '_', then
    // ".tiff". Here ':', '/' and '?' are replaced, while spaces and «» are kept.
    EXPECT_EQ(selection::exportFileName(7, QStringLiteral("Вид: «Мост»/1905?")),
              QStringLiteral("7_Вид_ «Мост»_1905_.tiff"));
    EXPECT_EQ(selection::exportFileName(3, QStringLiteral("a\"b'c*d/e:f<g>h?i\\j|k\tl")),
              QStringLiteral("3_a_b_c_d_e_f_g_h_i_j_k\tl.tiff"));
    EXPECT_EQ(selection::exportFileName(4, QString()), QStringLiteral("4_.tiff"));

    // 200 characters: the cut comes first, so the colon at 150 is gone rather than replaced.
    QString caption = QString(200, QChar(u'ж'));
    // The '?' at index 5 falls inside the first 120 characters and is replaced. The ':' at index
    // 150 falls beyond them and is cut away.
    caption[5] = QLatin1Char('?');
    caption[150] = QLatin1Char(':');
    QString expected = caption.left(120);
    expected[5] = QLatin1Char('_');
    EXPECT_EQ(selection::exportFileName(7, caption), QStringLiteral("7_") + expected + QStringLiteral(".tiff"));
}

TEST(SelectionExportName, TheWholeNameFitsIn255BytesCutAtACharacterBoundary)
{
    // "№" takes three bytes in the file system's encoding: 120 of them would make 360.
    const QString name = selection::exportFileName(1234567, QString(120, QChar(u'№')));
    // The limit is counted in bytes of QFile::encodeName, not in characters.
    EXPECT_LE(QFile::encodeName(name).size(), 255);
    EXPECT_TRUE(name.endsWith(QStringLiteral(".tiff")));
    EXPECT_TRUE(name.startsWith(QStringLiteral("1234567_№")));
    EXPECT_GT(QFile::encodeName(name).size(), 255 - 3); // not cut further than needed
    // 255 bytes minus 5 for ".tiff" and 8 for "1234567_" leaves 242. At three bytes each that fits
    // 80 "№", or 240 bytes, for a name of 253 bytes, which is above the 252 checked before.
    EXPECT_EQ(name.count(QChar(u'№')), (255 - 5 - 8) / 3);
}

TEST(SelectionGrid, ColumnsFillTheWidthWithinTheirBounds)
{
    // Each column is given as preferred width, minimum and maximum, where a maximum of 0 means no
    // upper bound. The minima add up to 445, and the preferred widths add up to exactly 549.
    const std::vector<selection::ColumnBounds> columns{{75, 50, 75}, {45, 40, 60}, {54, 50, 80},
                                                       {40, 40, 55}, {250, 200, 0}, {85, 65, 100}};
    // At 300 the minima do not fit, so only the bounds are checked and the sum exceeds the width.
    // 700 and 1500 have to be filled by growing columns, and only the fifth can grow without
    // limit.
    for (int available : {300, 549, 700, 1500}) {
        const std::vector<int> w = selection::fitColumnWidths(columns, available);
        int sum = 0;
        for (size_t c = 0; c < w.size(); ++c) {
            sum += w[c];
            EXPECT_GE(w[c], columns[c].minWidth) << available;
            // A zero maximum, here the fifth column's, is not compared.
            if (columns[c].maxWidth) {
                EXPECT_LE(w[c], columns[c].maxWidth) << available;
            }
        }
        if (available >= 445) { // the minima fit
            EXPECT_EQ(sum, available);
        }
    }
    // When the preferred widths add up to the available width exactly, they are returned
    // unchanged.
    EXPECT_EQ(selection::fitColumnWidths(columns, 549), (std::vector<int>{75, 45, 54, 40, 250, 85}));
}

} // namespace
