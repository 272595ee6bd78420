/*
 * Fills an empty catalogue with a fixed sample archive, writing in the order its rows depend on.
 * The topic tree goes first, because each document stores the paths of its topics. Then comes each
 * document from the entries table, with a photos row only for entries that name a file; that photo
 * is read from the folder, or drawn when the file cannot be read, and then turned into an aged
 * print. Publications go last, because they find their document's id by its caption. One seed is
 * advanced per entry, so each print's grain and each drawn scene depend only on the entry's place
 * in the list.
 */
#include "sample/ArchiveSample.h"

#include "images/CodecParams.h"
#include "images/ImageStore.h"
#include "store/Connection.h"
#include "store/RecordRules.h"
#include "store/SampleCatalogue.h"
#include "store/TopicStore.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <optional>

namespace sample {

namespace {

// Carrier codes as the card lists them.
enum Carrier { kNotStated = 1, kPositiveColour, kPositiveBw, kNegativeColour, kNegativeBw, kSlideColour, kSlideBw, kAlbum,
               // Codes run from 1 (kNotStated) to 9 (kElectronic), and each is written as its
               // integer into the media_type column.
               kElectronic };

// A date takes one of three shapes: a year with an optional month and day, an inexact text, or
// nothing. fillArchiveSample picks date_func "=", "!" or "N" from whichever shape is set, checking
// the year first.
struct Date
{
    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    QString inexact; // the typed text of an inexact date
};

// Arguments are given day, month, year, while Date holds the year first; exact(14, 6, 1964) gives
// year 1964, month 6, day 14.
Date exact(int day, int month, int year) { return {year, month, day, {}}; }
Date monthOf(int month, int year) { return {year, month, std::nullopt, {}}; }
Date yearOf(int year) { return {year, std::nullopt, std::nullopt, {}}; }
// Has no year, so the text reaches the catalogue only through custom_date, with date_func "!".
Date inexact(const char *text) { return {std::nullopt, std::nullopt, std::nullopt, QString::fromUtf8(text)}; }
// All parts are empty, so the document is written with date_func "N" and null year, month, day and
// date.
Date unknownDate() { return {}; }

// Empty strings and zeros mean "not stated"; orNull writes each of them as SQL null.
struct Storage
{
    const char *building = "";
    const char *room = "";
    int rack = 0;
    int cabinet = 0;
    int shelf = 0;
    int box = 0;
};

// One document row of the sample; the field order is the order used by the brace lists in
// entries().
struct Entry
{
    const char *fnum;
    const char *onum;
    const char *dnum;
    // Written as the list column; together with fnum, onum and dnum it places the document.
    int list;
    const char *caption;
    Date date;
    const char *author;
    const char *location;
    const char *annotation;
    Carrier carrier;
    // Each name is looked up in the path table that fillArchiveSample builds from topicTree, so it
    // must match a "Level 1/Level 2" pair there exactly.
    QStringList topics; // "Level 1/Level 2" names
    // Null means no photos row is written; a name whose file cannot be read gets a drawn scene
    // instead.
    const char *photo = nullptr; // file name in the photo folder
    // Zero is written as null.
    int shots = 0;
    // An empty text is written as null, while an empty location or annotation is written as empty
    // text.
    const char *notes = "";
    Storage storage = {};
};

struct Publication
{
    const char *caption; // of the document it belongs to
    QDate date;
    const char *publication;
    const char *notes;
};

// Three storage places shared by the fonds; rack and cabinet go into the stellage and locker
// columns.
const Storage kMainStore{"Главное", "2а", 3, 1, 4, 12};
const Storage kMainStore2{"Главное", "2а", 3, 2, 1, 14};
const Storage kAnnex{"Флигель", "5", 1, 3, 2, 7};

// The order of this list matters beyond display: the seed grows by one per entry, so moving an
// entry changes the grain of its print and of every later one. In this list only the first fond's
// entries name a photo file.
QList<Entry> entries()
{
    // Shared author texts, so every document by the same author carries the same spelling.
    const char *veselov = "Веселов А. П.";
    const char *kravtsov = "Кравцов И. Н.";
    const char *lapteva = "Лаптева М. С.";
    const char *studio = "Фотоателье № 1";
    const char *unknown = "неизвестен";
    // Each entry gives fnum, onum, dnum, list, caption, date, author, location, annotation,
    // carrier, topics, photo, shots, notes and storage, in that order; fond_id, opis_id and
    // unit_id are derived from the first three when the entry is written.
    return {
        // A naturalist's own fond: his prints, the only digitised part of the sample.
        {"Р-1", "1", "1", 1, "Дюны на Тальвинском взморье", monthOf(7, 1962), veselov, "Тальвинская коса",
         "Песчаные дюны, поросшие колосняком; на горизонте море. Снято с вершины дюны в ветреный день.",
         kPositiveBw, {"Природа/Пейзажи"}, "Dune.jpg", 1, "", kMainStore},
        {"Р-1", "1", "1", 2, "Гроза над Северным шоссе", exact(14, 6, 1964), veselov, "Северное шоссе, 12-й км",
         "Грозовой фронт над полями у Северного шоссе. На переднем плане ограждение дороги.", kPositiveBw,
         {"Природа/Погода и стихии", "Город/Транспорт"}, "Storm.jpg", 1, "", kMainStore},
        {"Р-1", "1", "1", 3, "Всходы озимых на опытном поле", monthOf(10, 1959), veselov, "опытная станция совхоза «Заря»",
         "Дружные всходы озимой пшеницы. Съёмка для отчёта опытной станции.", kNegativeBw,
         {"Природа/Растения", "Люди/Труд"}, "GreenMeadow.jpg", 3, "", kMainStore},
        {"Р-1", "1", "1", 4, "Божья коровка на луговых цветах", yearOf(1966), veselov, "пойма р. Тальвы",
         "Семиточечная божья коровка на стебле злака среди незабудок.", kSlideColour, {"Природа/Насекомые"},
         "LadyBird.jpg", 1, "", kMainStore},
        {"Р-1", "1", "2", 1, "Капли дождя на листьях ириса", exact(3, 8, 1967), veselov, "городской ботанический сад",
         "Листья ириса после летнего дождя. Макросъёмка.", kSlideColour, {"Природа/Растения", "Природа/Погода и стихии"},
         "RainDrops.jpg", 2, "", kMainStore},
        {"Р-1", "1", "2", 2, "Настил старой пристани", inexact("конец 1950-х гг."), veselov, "старая пристань на р. Тальве",
         "Выбеленные солнцем доски настила пристани, разобранной в 1968 г.", kNegativeBw, {"Город/Здания"},
         "Wood.jpg", 1, "Дата установлена по описи автора.", kMainStore},
        {"Р-1", "1", "2", 3, "Капля. Этюд", inexact("около 1965"), veselov, "", "Падающая капля в чаше с водой. Постановочный этюд.",
         kPositiveBw, {"Природа/Погода и стихии"}, "Aqua.jpg", 12, "", kMainStore},
        {"Р-1", "1", "2", 4, "Лист канны на просвет", yearOf(1968), veselov, "оранжерея ботанического сада",
         "Прожилки листа канны в контровом свете.", kSlideColour, {"Природа/Растения"}, "Blinds.jpg", 1, "", kMainStore},
        {"Р-1", "2", "1", 1, "Гербера в оранжерее", monthOf(3, 1971), veselov, "оранжерея ботанического сада",
         "Цветок герберы сорта «Пламя». Снимок для каталога оранжереи.", kSlideColour, {"Природа/Растения"},
         "FreshFlower.jpg", 1, "", kMainStore2},
        {"Р-1", "2", "1", 2, "Бархатцы в городском саду", exact(21, 8, 1972), veselov, "Городской сад",
         "Клумба бархатцев у главного входа в Городской сад.", kPositiveColour, {"Природа/Растения", "Город/Улицы и площади"},
         "Garden.jpg", 1, "", kMainStore2},
        {"Р-1", "2", "1", 3, "Семена одуванчика", unknownDate(), veselov, "",
         "Два летучих семени одуванчика на фоне цветника. Дата съёмки не установлена.", kSlideColour,
         {"Природа/Растения"}, "TwoWings.jpg", 1, "", kMainStore2},
        {"Р-1", "2", "2", 1, "Жёлтая хризантема", inexact("осень 1973 или 1974"), veselov, "выставка цветов в Доме культуры",
         "Хризантема-победитель городской выставки цветов.", kPositiveColour, {"Природа/Растения", "События/Праздники"},
         "YellowFlower.jpg", 1, "", kMainStore2},

        // The town council's photographs of the town.
        {"Р-12", "1", "1", 1, "Здание городской управы", inexact("нач. 1900-х гг."), unknown, "г. Тальвир, Соборная пл.",
         "Двухэтажное каменное здание управы с часовой башней. Снесено в 1936 г.", kPositiveBw,
         {"Город/Здания"}, nullptr, 1, "Копия с утраченного оригинала.", kAnnex},
        {"Р-12", "1", "1", 2, "Торговые ряды на Соборной площади", yearOf(1911), unknown, "г. Тальвир, Соборная пл.",
         "Торговые ряды в базарный день; подводы с товаром.", kPositiveBw, {"Город/Улицы и площади"}, nullptr, 1, "", kAnnex},
        {"Р-12", "1", "2", 1, "Открытие моста через Тальву", exact(7, 11, 1956), kravtsov, "г. Тальвир, Заречный мост",
         "Торжественное открытие нового моста; первая колонна автомобилей.", kNegativeBw,
         {"События/Стройки", "Город/Транспорт"}, nullptr, 6, "", kAnnex},
        {"Р-12", "1", "2", 2, "Строительство Дома культуры", monthOf(5, 1958), kravtsov, "г. Тальвир, ул. Ленина",
         "Возведение стен второго этажа. На лесах бригада каменщиков.", kNegativeBw, {"События/Стройки", "Люди/Труд"},
         nullptr, 4, "", kAnnex},
        {"Р-12", "2", "1", 1, "Вокзал после реконструкции", exact(1, 6, 1961), kravtsov, "г. Тальвир, Привокзальная пл.",
         "Новое здание вокзала; у входа первые пассажиры.", kPositiveBw, {"Город/Здания", "Город/Транспорт"}, nullptr, 1, "",
         kAnnex},
        {"Р-12", "2", "1", 2, "Первый троллейбус на улице Ленина", exact(5, 11, 1967), kravtsov, "г. Тальвир, ул. Ленина",
         "Пуск троллейбусной линии № 1. Троллейбус ЗиУ-5 у остановки «Площадь Победы».", kNegativeBw,
         {"Город/Транспорт", "События/Праздники"}, nullptr, 8, "", kAnnex},
        {"Р-12", "2", "2", 1, "Площадь Победы вечером", yearOf(1975), lapteva, "г. Тальвир, пл. Победы",
         "Вечернее освещение площади; фонтан и здание горисполкома.", kPositiveColour, {"Город/Улицы и площади"}, nullptr, 1,
         "", kAnnex},
        {"Р-12", "2", "2", 2, "Жилой квартал на Заречной стороне", inexact("1970-е гг."), unknown, "г. Тальвир, Заречная ул.",
         "Панельные пятиэтажные дома нового микрорайона.", kNegativeColour, {"Город/Здания"}, nullptr, 2, "", kAnnex},
        {"Р-12", "3", "1", 1, "Наводнение на Набережной улице", exact(18, 4, 1979), lapteva, "г. Тальвир, Набережная ул.",
         "Весенний разлив Тальвы; жители переправляются на лодках.", kSlideColour,
         {"Природа/Погода и стихии", "Город/Улицы и площади"}, nullptr, 1, "", kAnnex},
        {"Р-12", "3", "1", 2, "Городской пляж", unknownDate(), unknown, "г. Тальвир, берег р. Тальвы",
         "Отдыхающие на городском пляже. Снимок из альбома горисполкома.", kAlbum, {"Город/Улицы и площади"}, nullptr, 1, "",
         kAnnex},

        // The town newspaper's photographs: events and people.
        {"Р-27", "1", "1", 1, "Парад на Соборной площади", exact(9, 5, 1945), unknown, "г. Тальвир, Соборная пл.",
         "Парад частей гарнизона в День Победы.", kPositiveBw, {"События/Праздники"}, nullptr, 1, "", kMainStore},
        {"Р-27", "1", "1", 2, "Встреча эшелона с фронтовиками", monthOf(7, 1945), unknown, "г. Тальвир, вокзал",
         "Горожане встречают вернувшихся с фронта земляков.", kPositiveBw, {"События/Праздники", "Люди/Портреты"}, nullptr, 1,
         "", kMainStore},
        {"Р-27", "1", "2", 1, "Физкультурный парад", exact(12, 8, 1947), kravtsov, "г. Тальвир, стадион «Труд»",
         "Колонна физкультурниц на стадионе.", kNegativeBw, {"События/Праздники"}, nullptr, 5, "", kMainStore},
        {"Р-27", "1", "2", 2, "Уборка урожая в совхозе «Заря»", monthOf(8, 1953), lapteva, "совхоз «Заря»",
         "Комбайны на уборке пшеницы.", kNegativeBw, {"Люди/Труд"}, nullptr, 3, "", kMainStore},
        {"Р-27", "2", "1", 1, "Бригада ткачих фабрики «Красная нить»", yearOf(1957), lapteva, "г. Тальвир, фабрика «Красная нить»",
         "Бригада коммунистического труда у станков.", kPositiveBw, {"Люди/Труд", "Люди/Портреты"}, nullptr, 1, "", kMainStore},
        {"Р-27", "2", "1", 2, "Демонстрация 7 ноября", exact(7, 11, 1967), kravtsov, "г. Тальвир, ул. Ленина",
         "Праздничная колонна у трибуны на улице Ленина.", kNegativeBw, {"События/Праздники", "Город/Улицы и площади"},
         nullptr, 10, "", kMainStore},
        {"Р-27", "2", "2", 1, "Школьники на субботнике", inexact("весна 1962"), unknown, "г. Тальвир, Городской сад",
         "Ученики школы № 3 сажают липы в Городском саду.", kPositiveBw, {"Люди/Труд", "Природа/Растения"}, nullptr, 1, "",
         kMainStore},
        {"Р-27", "2", "2", 2, "Ледоход на Тальве", monthOf(4, 1969), lapteva, "р. Тальва у Заречного моста",
         "Начало ледохода; лёд у опор моста.", kNegativeBw, {"Природа/Погода и стихии"}, nullptr, 2, "", kMainStore},
        {"Р-27", "3", "1", 1, "Открытие выставки цветов", exact(2, 9, 1973), lapteva, "г. Тальвир, Дом культуры",
         "Первые посетители городской выставки цветов; справа — фотограф А. П. Веселов.", kPositiveColour,
         {"События/Праздники", "Люди/Портреты"}, nullptr, 1, "", kMainStore},
        {"Р-27", "3", "1", 2, "Редакция газеты за работой", unknownDate(), unknown, "г. Тальвир, редакция газеты",
         "Сотрудники редакции готовят номер к печати.", kNegativeBw, {"Люди/Труд"}, nullptr, 1, "", kMainStore},

        // A portrait studio's negatives and albums.
        {"Р-45", "1", "1", 1, "Семья Сомовых", inexact("около 1912"), studio, "г. Тальвир, фотоателье на Соборной пл.",
         "Групповой портрет семьи купца Сомова: родители и четверо детей.", kPositiveBw, {"Люди/Портреты"}, nullptr, 1,
         "Паспарту с тиснением ателье.", kMainStore2},
        {"Р-45", "1", "1", 2, "Портрет гимназистки", yearOf(1914), studio, "г. Тальвир, фотоателье на Соборной пл.",
         "Погрудный портрет девушки в гимназической форме.", kPositiveBw, {"Люди/Портреты"}, nullptr, 1, "", kMainStore2},
        {"Р-45", "1", "2", 1, "Выпускники школы № 3", exact(21, 6, 1941), studio, "г. Тальвир, школа № 3",
         "Выпускной класс с учителями у входа в школу.", kPositiveBw, {"Люди/Портреты"}, nullptr, 1, "", kMainStore2},
        {"Р-45", "1", "2", 2, "Учителя школы № 3", yearOf(1938), studio, "г. Тальвир, школа № 3",
         "Педагогический коллектив школы.", kNegativeBw, {"Люди/Портреты", "Люди/Труд"}, nullptr, 1, "", kMainStore2},
        {"Р-45", "2", "1", 1, "Свадебный портрет", monthOf(9, 1952), studio, "г. Тальвир, фотоателье № 1",
         "Молодожёны Лаптевы в день регистрации брака.", kNegativeBw, {"Люди/Портреты", "События/Праздники"}, nullptr, 1, "",
         kMainStore2},
        {"Р-45", "2", "1", 2, "Альбом «Наш город»", inexact("1950-е гг."), studio, "г. Тальвир",
         "Подарочный альбом с видами города: 24 листа.", kAlbum, {"Город/Улицы и площади", "Город/Здания"}, nullptr, 24, "",
         kMainStore2},
        {"Р-45", "2", "2", 1, "Портрет мастера ателье", unknownDate(), unknown, "г. Тальвир, фотоателье № 1",
         "Фотограф ателье у павильонной камеры.", kNegativeBw, {"Люди/Портреты"}, nullptr, 1, "", kMainStore2},
        {"Р-45", "2", "2", 2, "Витрина фотоателье", yearOf(1986), studio, "г. Тальвир, ул. Ленина, 14",
         "Витрина с образцами портретов; цифровая копия с негатива.", kElectronic, {"Город/Здания"}, nullptr, 1, "",
         kMainStore2},
    };
}

// Each publication is linked to its document only through an identical caption, and a document may
// have several; here the first caption appears twice.
QList<Publication> publications()
{
    return {
        {"Дюны на Тальвинском взморье", QDate(1963, 7, 1), "Журнал «Природа края», № 7", "на обложке"},
        {"Дюны на Тальвинском взморье", QDate(1975, 5, 20), "Выставка «Край родной», Дом культуры", ""},
        {"Гроза над Северным шоссе", QDate(1965, 3, 12), "Газета «Тальвирская правда», № 31", "с. 4"},
        {"Парад на Соборной площади", QDate(1985, 5, 9), "Газета «Тальвирская правда», № 55", "к 40-летию Победы"},
        {"Открытие моста через Тальву", QDate(2006, 11, 7), "Книга «Тальвир: век в фотографиях»", "с. 112"},
    };
}

// The topic tree: level 1 and its level-2 topics, under one root.
const QList<std::pair<QString, QStringList>> &topicTree()
{
    // Built once, on the first call. Its order is the insertion order, and therefore decides the
    // ids the topics receive.
    static const QList<std::pair<QString, QStringList>> tree = {
        {QStringLiteral("Природа"), {QStringLiteral("Пейзажи"), QStringLiteral("Растения"), QStringLiteral("Насекомые"),
                                     QStringLiteral("Погода и стихии")}},
        {QStringLiteral("Город"), {QStringLiteral("Улицы и площади"), QStringLiteral("Здания"), QStringLiteral("Транспорт")}},
        {QStringLiteral("События"), {QStringLiteral("Праздники"), QStringLiteral("Стройки")}},
        {QStringLiteral("Люди"), {QStringLiteral("Портреты"), QStringLiteral("Труд")}},
    };
    return tree;
}

// Turns "not stated" into SQL null: an empty optional, a zero and an empty text. For example,
// orNull(0) is null and orNull(3) is 3.
QVariant orNull(const std::optional<int> &v) { return v ? QVariant(*v) : QVariant(); }
QVariant orNull(int v) { return v ? QVariant(v) : QVariant(); }
// Reads the first character, so the text must not be null; every field passed here defaults to ""
// rather than nullptr.
QVariant orNull(const char *text) { return *text ? QVariant(QString::fromUtf8(text)) : QVariant(); }

// The result is always an aged print whose long side is at most 1400 pixels, whether the picture
// comes from the folder or is drawn.
QImage photographFor(const Entry &e, const QString &folder, quint32 seed)
{
    QImage picture;
    if (e.photo) {
        QImageReader reader(QFileInfo(folder + QLatin1Char('/') + QString::fromLatin1(e.photo)).filePath());
        // Applies the orientation stored in the file, so rotated photographs come out upright.
        reader.setAutoTransform(true);
        // Wallpapers are large; a quarter of the pixels is plenty for a print of 1400 pixels.
        const QSize size = reader.size();
        // Only the width is tested: a 3840×2160 file is read as 1920×1080, but a tall image
        // narrower than 2800 is read at full size. A missing file gives an invalid size, so it is
        // not scaled and the read below fails.
        if (size.width() > 2800)
            reader.setScaledSize(size / 2);
        picture = reader.read();
    }
    // A missing or unreadable file ends up here, and a 1200×800 scene is drawn from the same seed.
    if (picture.isNull())
        picture = drawnScene(1200, 800, seed);
    return agedPrint(picture, 1400, seed);
}

} // namespace

QString defaultPhotoFolder() { return QStringLiteral("/usr/share/backgrounds/mate/nature"); }

// For maxSide 1400 the margin is 50 and the photo fits inside 1300×1300. A 1200×800 picture
// becomes 1300×866, on a print of 1400×966. Smaller pictures are scaled up to that size as well.
QImage agedPrint(const QImage &picture, int maxSide, quint32 seed)
{
    const int margin = std::max(8, maxSide / 28);
    const QSize inner = picture.size().scaled(QSize(maxSide - 2 * margin, maxSide - 2 * margin), Qt::KeepAspectRatio);
    // RGB32 lets each scanline be read as QRgb values. Ignoring the aspect ratio here is harmless,
    // because inner already keeps it.
    QImage photo = picture.convertToFormat(QImage::Format_RGB32).scaled(inner, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    // Sepia toning with softened contrast, a darker rim and a fine grain.
    QRandomGenerator grain(seed);
    const double cx = photo.width() / 2.0, cy = photo.height() / 2.0;
    for (int y = 0; y < photo.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const QRgb p = line[x];
            double lum = (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) / 255.0;
            // Compresses the luminance into 0.12–0.90: black becomes 0.12 and white becomes 0.90.
            lum = 0.12 + 0.78 * lum;
            // dx and dy run from −1 at one edge to 1 at the other. The darkening factor is 1 at
            // the centre and 0.72 at the corners, where dx²+dy² reaches 2.
            const double dx = (x - cx) / cx, dy = (y - cy) / cy;
            lum *= 1.0 - 0.28 * std::min(1.0, (dx * dx + dy * dy) / 2.0);
            // bounded(17) gives 0 to 16, so the grain shifts each pixel by −8 to +8 levels out of
            // 255.
            lum += (int(grain.bounded(17)) - 8) / 255.0;
            lum = std::clamp(lum, 0.0, 1.0);
            const auto tone = [lum](double r) { return std::clamp(int(std::lround(255.0 * r)), 0, 255); };
            // Sepia weights: a luminance of 0.5 gives red 147, green 125 and blue 94 after
            // rounding and clamping in tone.
            line[x] = qRgb(tone(lum * 1.07 + 0.04), tone(lum * 0.94 + 0.02), tone(lum * 0.74));
        }
    }

    // The paper mount adds one margin on every side of the photo.
    QImage print(inner + QSize(2 * margin, 2 * margin), QImage::Format_RGB32);
    print.fill(QColor(0xee, 0xe5, 0xcf));
    QPainter p(&print);
    // A 50-pixel margin gives a 6-pixel outer border; a small margin still gets at least 1 pixel.
    p.setPen(QPen(QColor(0xc9, 0xbc, 0x9f), std::max(1, margin / 8)));
    // The -1 adjustment keeps the right and bottom edges of the frame inside the image.
    p.drawRect(QRect(QPoint(0, 0), print.size()).adjusted(0, 0, -1, -1));
    p.drawImage(margin, margin, photo);
    // An alpha of 90 makes the thin line around the photo's edge a translucent shadow rather than
    // a hard border.
    p.setPen(QPen(QColor(0x5a, 0x4b, 0x36, 90), 1));
    p.drawRect(QRect(QPoint(margin, margin), inner).adjusted(0, 0, -1, -1));
    return print;
}

// The image is not filled first; the sky and ground rectangles together cover it. Every shape is
// drawn from the seeded generator in a fixed order, so adding or removing a single draw changes
// everything drawn after it.
QImage drawnScene(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // bounded(15) gives 0 to 14, so the horizon lies 55–69% of the way down; for a height of 800
    // that is row 440 to 552.
    const int horizon = height * (55 + int(random.bounded(15))) / 100;
    QLinearGradient sky(0, 0, 0, horizon);
    sky.setColorAt(0, QColor(120, 150, 190));
    sky.setColorAt(1, QColor(225, 230, 235));
    p.fillRect(0, 0, width, horizon, sky);
    QLinearGradient ground(0, horizon, 0, height);
    ground.setColorAt(0, QColor(120, 115, 100));
    ground.setColorAt(1, QColor(60, 55, 45));
    p.fillRect(0, horizon, width, height - horizon, ground);
    // A row of houses with windows, a church dome now and then.
    for (int x = -int(random.bounded(40)); x < width;) {
        // For a width of 1200 a house is 100 to 219 pixels wide; the rectangle below leaves a
        // 4-pixel gap to the next house.
        const int w = width / 12 + int(random.bounded(uint(width / 10)));
        // For a height of 800 a house is 100 to 299 pixels tall, standing on the horizon.
        const int h = height / 8 + int(random.bounded(uint(height / 4)));
        // Green and blue are taken 8 and 20 below the shade, so the grey leans warm.
        const int shade = 70 + int(random.bounded(80));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(shade, shade - 8, shade - 20));
        p.drawRect(x, horizon - h, w - 4, h);
        // One house in five gets a dome: a circle of radius w/4 centred on the roof line, with a
        // 4-pixel spire above it.
        if (random.bounded(5) == 0) {
            p.drawEllipse(QPointF(x + w / 2.0, horizon - h), w / 4.0, w / 4.0);
            p.drawRect(QRectF(x + w / 2.0 - 2, horizon - h - w / 2.0, 4, w / 4.0));
        }
        p.setBrush(QColor(230, 220, 170));
        // Windows sit in rows 26 pixels apart, from 12 below the roof to 20 above the horizon, and
        // in columns 22 pixels apart; two in three are drawn lit.
        for (int wy = horizon - h + 12; wy < horizon - 20; wy += 26)
            for (int wx = x + 10; wx < x + w - 20; wx += 22)
                if (random.bounded(3) != 0)
                    p.drawRect(wx, wy, 9, 13);
        x += w;
    }
    // A road running to the horizon.
    p.setBrush(QColor(90, 88, 80));
    // The road narrows from 42–58% of the width at the bottom to 49–51% at the horizon, drawn
    // without a pen like the houses.
    p.drawPolygon(QPolygonF({QPointF(width * 0.42, height), QPointF(width * 0.58, height), QPointF(width * 0.51, horizon),
                             QPointF(width * 0.49, horizon)}));
    return image;
}

int fillArchiveSample(store::Connection &connection, const QString &photoFolder)
{
    // Topics: one root, then level 1 and level 2. Documents name them "Level 1/Level 2".
    const qint64 root = insertTopic(connection, QStringLiteral("Все рубрики"), 0);
    // Maps "Level 1/Level 2" to the path text that topics::TopicPath builds from the two ids;
    // documents store these texts.
    QHash<QString, QString> paths;
    for (const auto &[level1, children] : topicTree()) {
        const int id1 = int(insertTopic(connection, level1, root));
        for (const QString &child : children) {
            const int id2 = int(insertTopic(connection, child, id1));
            paths.insert(level1 + QLatin1Char('/') + child, topics::TopicPath({id1, id2}));
        }
    }

    // One set of codec parameters, fixed settings and then quality 85, is shared by every photo.
    CodecParams params;
    params.applyFixed();
    params.applyQuality(85);

    // Publications look up their document's id here. A repeated caption would keep the id of the
    // later document.
    QHash<QString, qint64> idOfCaption;
    const QList<Entry> all = entries();
    // The seed is advanced once for every entry, even one without a photo, so the first
    // photographed entry is aged with seed 2.
    quint32 seed = 1;
    for (const Entry &e : all) {
        const QString fnum = QString::fromUtf8(e.fnum), onum = QString::fromUtf8(e.onum), dnum = QString::fromUtf8(e.dnum);
        // Every path gets a trailing ';': two topics give "path1;path2;". A name that is not in
        // the table adds only the ';'.
        QString topicList;
        for (const QString &t : e.topics)
            topicList += paths.value(t) + QLatin1Char(';');
        const Date &d = e.date;
        QString dateFunc = QStringLiteral("N");
        QString customDate;
        QVariant fullDate;
        if (d.year) {
            dateFunc = QStringLiteral("=");
            customDate = records::ComposeExactDate(*d.year, orNull(d.month), orNull(d.day)).customDate;
            // A full date is stored only with both month and day: monthOf(7, 1962) fills year and
            // month, but leaves date null.
            if (d.month && d.day)
                fullDate = QDate(*d.year, *d.month, *d.day);
        } else if (!d.inexact.isEmpty()) {
            dateFunc = QStringLiteral("!");
            customDate = d.inexact;
        }
        // Side is always 1 and create_date is the server's current date. The storage columns
        // receive null for every "not stated" part.
        connection.execute(
            QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, list, fond_id, opis_id, unit_id, media_type, "
                           "side, date_func, year, month, day, date, custom_date, author, location, shot_count, "
                           "annotation, notes, topic_list, create_date, building, storage, stellage, locker, shelf, box) "
                           "VALUES (:caption, :fnum, :onum, :dnum, :list, :fond, :opis, :unit, :media, 1, :func, :year, "
                           ":month, :day, :date, :custom, :author, :location, :shots, :annotation, :notes, :topics, "
                           "CURDATE(), :building, :storage, :rack, :cabinet, :shelf, :box)"),
            {{QStringLiteral("caption"), QString::fromUtf8(e.caption)},
             {QStringLiteral("fnum"), fnum},
             {QStringLiteral("onum"), onum},
             {QStringLiteral("dnum"), dnum},
             {QStringLiteral("list"), e.list},
             {QStringLiteral("fond"), records::FirstDigitRun(fnum)},
             {QStringLiteral("opis"), records::LeadingNumber(onum)},
             {QStringLiteral("unit"), records::LeadingNumber(dnum)},
             {QStringLiteral("media"), int(e.carrier)},
             {QStringLiteral("func"), dateFunc},
             {QStringLiteral("year"), orNull(d.year)},
             {QStringLiteral("month"), orNull(d.month)},
             {QStringLiteral("day"), orNull(d.day)},
             {QStringLiteral("date"), fullDate},
             {QStringLiteral("custom"), customDate},
             {QStringLiteral("author"), QString::fromUtf8(e.author)},
             {QStringLiteral("location"), QString::fromUtf8(e.location)},
             {QStringLiteral("shots"), orNull(e.shots)},
             {QStringLiteral("annotation"), QString::fromUtf8(e.annotation)},
             {QStringLiteral("notes"), orNull(e.notes)},
             {QStringLiteral("topics"), topicList},
             {QStringLiteral("building"), orNull(e.storage.building)},
             {QStringLiteral("storage"), orNull(e.storage.room)},
             {QStringLiteral("rack"), orNull(e.storage.rack)},
             {QStringLiteral("cabinet"), orNull(e.storage.cabinet)},
             {QStringLiteral("shelf"), orNull(e.storage.shelf)},
             {QStringLiteral("box"), orNull(e.storage.box)}});
        // Read right after the documents insert and before the photos insert, so it is this
        // document's id.
        const qint64 id = qint64(connection.lastInsertId());
        idOfCaption.insert(QString::fromUtf8(e.caption), id);
        ++seed;
        // Entries without a photo name get no photos row at all.
        if (!e.photo)
            continue;
        // The aged print is encoded into the stored image and its thumbnail using the shared
        // parameters.
        const images::ImagePair pair = images::makeImagePair(photographFor(e, photoFolder, seed), 0, params, 360);
        connection.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb) VALUES (:id, :image, :thumb)"),
                           {{QStringLiteral("id"), id}, {QStringLiteral("image"), pair.image}, {QStringLiteral("thumb"), pair.thumb}});
    }

    // Runs after every document is written, because each publication needs its document's id. A
    // caption that matches no document gives doc_id 0, the default value of QHash::value.
    for (const Publication &pub : publications())
        connection.execute(QStringLiteral("INSERT INTO publications (doc_id, p_date, publication, notes) "
                                          "VALUES (:doc, :date, :publication, :notes)"),
                           {{QStringLiteral("doc"), idOfCaption.value(QString::fromUtf8(pub.caption))},
                            {QStringLiteral("date"), pub.date},
                            {QStringLiteral("publication"), QString::fromUtf8(pub.publication)},
                            {QStringLiteral("notes"), orNull(pub.notes)}});
    // Counts every entry written, with or without a photo.
    return int(all.size());
}

} // namespace sample
