#include "intake/FileNameRules.h"
#include "images/ImageStore.h"
#include "intake/Import.h"
#include "store/Error.h"

#include <gtest/gtest.h>

using namespace images;

namespace {

struct NameCase
{
    const char *name;
    const char *fnum, *onum, *dnum;
    qint32 list;
    const char *caption;
};

// Names staff give their scans, with the slips they make.
const NameCase kNames[] = {
    {"Ф.12.Оп.3.Д.45.Л.2.jpg", "12", "3", "45", 2, ""},
    {"Ф.12.Оп.3.Д.45.Л.2.Парад на площади.jpg", "12", "3", "45", 2, "Парад на площади. "},
    {"ф.7.о.1.д.9.Вид. Москва.tif", "7", "1", "9", 1, "Вид. Москва. "},
    {"Парад.jpg", "", "", "", 1, ""},
    {"Ф.12.Оп.3.Д.45.Л.x.jpg", "12", "3", "45", 1, ""},
    // markers in any letter case
    {"ф.Р-1.ОП.2.д.3.л.4.Вид.JPG", "Р-1", "2", "3", 4, "Вид. "},
    {"Ф.1.оП.2.Д.3.Л.4.jpg", "1", "2", "3", 4, ""},
    // "оп" wins over "о" wherever they stand; "о" alone is the inventory
    {"Ф.1.О.9.Оп.2.Д.3.jpg", "1", "2", "3", 1, ""},
    {"Ф.1.О.9.Д.3.jpg", "1", "9", "3", 1, ""},
    // the first occurrence of a marker counts
    {"Ф.1.Д.3.Д.4.jpg", "1", "", "3", 1, "Д. 4. "},
    // missing pieces: the title follows the unit, or the first piece when there is no unit
    {"Ф.1.Д.3.Заголовок.jpg", "1", "", "3", 1, "Заголовок. "},
    {"Ф.5.Парад.Москва.jpg", "5", "", "", 1, "5. Парад. Москва. "},
    {"Ф.1.Д.2.Л.3", "1", "", "2", 3, ""},
    // extra dots: empty pieces are dropped
    {"Ф..12...Оп.3.Д.45.Л.2..Парад..jpg", "12", "3", "45", 2, "Парад. "},
    // blanks: dropped at the start of a piece, trimmed around shelf-mark values, kept in the title
    {"Ф. 12 .Оп.  3.Д.45 .Л. 2.  Парад .jpg", "12", "3", "45", 2, "Парад . "},
    {"Ф.1.Д.2.Л.2 .jpg", "1", "", "2", 1, ""},
    // quotes are ordinary characters: a dot between them still cuts
    {"Ф.1.Д.2.Л.3.Вид на \"Дом. Музей\".jpg", "1", "", "2", 3, "Вид на \"Дом. Музей\". "},
    {"Ф.1.Д.2.Л.3.Д'Артаньян.jpg", "1", "", "2", 3, "Д'Артаньян. "},
    // a sheet beyond 32 bits is no number
    {"Ф.1.Д.2.Л.99999999999.jpg", "1", "", "2", 1, ""},
    {"Ф.1.Д.2.Л.-3.jpg", "1", "", "2", -3, ""},
};

} // namespace

TEST(FileNameRules, NamesGiveShelfMarkAndTitle)
{
    for (const NameCase &c : kNames) {
        const ParsedFileName p = ParseFileName(QString::fromUtf8(c.name));
        SCOPED_TRACE(c.name);
        EXPECT_EQ(p.fnum, QString::fromUtf8(c.fnum));
        EXPECT_EQ(p.onum, QString::fromUtf8(c.onum));
        EXPECT_EQ(p.dnum, QString::fromUtf8(c.dnum));
        EXPECT_EQ(p.list, c.list);
        EXPECT_EQ(p.caption, QString::fromUtf8(c.caption));
    }
}

TEST(FileNameRules, TheNameTheCardProposesReadsBackToTheSameShelfMark)
{
    const ParsedFileName p = ParseFileName(imageFileBaseName(QStringLiteral("Р-12"), QStringLiteral("3а"),
                                                             QStringLiteral("45"), QStringLiteral("7"))
                                           + QStringLiteral(".jpg"));
    EXPECT_EQ(p.fnum, QStringLiteral("Р-12"));
    EXPECT_EQ(p.onum, QStringLiteral("3а"));
    EXPECT_EQ(p.dnum, QStringLiteral("45"));
    EXPECT_EQ(p.list, 7);
    EXPECT_EQ(p.caption, QString());
}

TEST(FileNameRules, AMarkerWithoutValueIsAClearError)
{
    for (const char *name : {"Парад.Д", "Ф.1.Оп", "Ф.1.Д.2.л"}) {
        try {
            ParseFileName(QString::fromUtf8(name));
            ADD_FAILURE() << name;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(name))) << e.message().toStdString();
        }
    }
}

TEST(ImportRules, TimeLeftFromTheTwelfthFile)
{
    struct Case
    {
        quint64 elapsed, index, count;
        const char *text;
    } cases[] = {
        {5500, 10, 100, ""},          // eleven files: no estimate yet
        {6000, 11, 100, "0:0:44"},    // (6000 / 12 + 11) * 88 = 44968 ms
        {6000, 99, 100, "0:0:0"},     // the last file
        {60000, 11, 1000, "1:22:30"}, // (5000 + 11) * 988 = 4950868 ms
        // a long run does not wrap as 32-bit milliseconds would
        {5000000, 11, 1000000, "115742:13:19"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TimeLeftText(c.elapsed, c.index, c.count), QString::fromUtf8(c.text)) << c.elapsed << " " << c.index;
}

TEST(ImportRules, FolderChecks)
{
    QString folder = QStringLiteral("/a/");
    EXPECT_EQ(CheckImportFolder(folder), QStringLiteral("Не указана папка с изображениями"));
    folder = QStringLiteral("/no/such/folder/");
    EXPECT_EQ(CheckImportFolder(folder), QStringLiteral("Указанная папка не существует или не доступна"));
    EXPECT_EQ(folder, QStringLiteral("/no/such/folder"));
    folder = QStringLiteral("/tmp/");
    EXPECT_EQ(CheckImportFolder(folder), QString());
    EXPECT_EQ(folder, QStringLiteral("/tmp"));
    EXPECT_EQ(ElapsedText(3723000), QStringLiteral("1:02:03"));
    EXPECT_EQ(ElapsedText(90000000), QStringLiteral("25:00:00"));
}
