// Help by context number in the program's own help window: each window and card page opens its
// own page, a missing page is named, and every link between the pages leads somewhere.
#include "CardFixture.h"

#include "card/forms/PageControl.h"
#include "ui/Help.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

namespace {

// Gives the text between the first <title> and </title> on one line, or an empty string when the
// file cannot be opened or has no title.
QString pageTitle(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression title(QStringLiteral("<title>(.*)</title>"));
    return title.match(QString::fromUtf8(f.readAll())).captured(1);
}

TEST(HelpFiles, EveryContextNumberHasItsPageAndEveryLinkLeadsToAPage)
{
    const QDir help(QStringLiteral(TALVIRA_SOURCE_DIR "/help"));
    const struct
    {
        int topic;
        const char *title;
    } pages[] = {{1010, "Тальвира — главное окно"},          {1060, "Тальвира — Выбор тематики"},
                 {1090, "Тальвира — Карточка документа"},    {1120, "Тальвира — Сканирование"},
                 {1121, "Тальвира — Карточка: Основное"},    {1122, "Тальвира — Карточка: Изображение"},
                 {1130, "Тальвира — Импорт из папки"},       {1140, "Тальвира — Просмотр изображений и слайд-шоу"},
                 {1150, "Тальвира — Подборки"},              {1160, "Тальвира — Выставка для сайта"},
                 {1170, "Тальвира — Отчёты и фотоопись"},    {1180, "Тальвира — Экспорт изображений"},
                 {1190, "Тальвира — Резервная копия"},       {1200, "Тальвира — Восстановление из резервной копии"},
                 {1210, "Тальвира — Параметры и пароль"},
                 {1220, "Тальвира — Ход выполнения и остановка долгих работ"},
                 {1230, "Тальвира — Каталоги: переход к прежнему и удаление"}};
    // Each topic number is resolved through helpPagePath with the source folder standing as the
    // program folder. A mismatch reports the topic number.
    for (const auto &p : pages)
        EXPECT_EQ(pageTitle(helpPagePath(QStringLiteral(TALVIRA_SOURCE_DIR "/"), p.topic)), QString::fromUtf8(p.title))
            << p.topic;

    // Every page is in the contents.
    QFile contents(help.filePath(QStringLiteral("index.html")));
    ASSERT_TRUE(contents.open(QIODevice::ReadOnly));
    const QString contentsText = QString::fromUtf8(contents.readAll());
    // Each page other than the contents must appear in index.html exactly as href="name".
    for (const QString &name : help.entryList({QStringLiteral("*.html")}))
        if (name != QStringLiteral("index.html"))
            EXPECT_TRUE(contentsText.contains(QStringLiteral("href=\"%1\"").arg(name))) << name.toStdString();

    // Links and pictures: href to a page, src to a picture, each there.
    const QRegularExpression link(QStringLiteral("(?:href|src)=\"([^\"#]+)"));
    // The pattern stops at a quote or '#', so page.html#part is checked as page.html, and a bare
    // #part link is not matched at all. Every target is looked up relative to the help folder.
    for (const QFileInfo &page : help.entryInfoList({QStringLiteral("*.html")})) {
        QFile f(page.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        EXPECT_FALSE(pageTitle(page.filePath()).isEmpty()) << page.fileName().toStdString();
        for (auto m = link.globalMatch(text); m.hasNext();) {
            const QString target = m.next().captured(1);
            EXPECT_TRUE(QFileInfo::exists(help.filePath(target))) << page.fileName().toStdString() << " -> "
                                                                   << target.toStdString();
        }
    }
}

class CardHelp : public CardFixture
{
protected:
    // Null until a help window has been created as a child of the card.
    THelpFrm *help() const { return card->findChild<THelpFrm *>(); }
    void pressF1(QWidget *in)
    {
        QTest::keyClick(in, Qt::Key_F1);
        QApplication::processEvents();
    }
};

TEST_F(CardHelp, EachPageOpensItsOwnTopicWhileTheCardIsModal)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    // Pages 1 and 3 have no topic of their own and expect the card's general page, titled as topic
    // 1090. Pages 0 and 2 expect 1121 and 1122.
    const struct
    {
        int page;
        const char *title;
    } cases[] = {{0, "Тальвира — Карточка: Основное"},
                 {1, "Тальвира — Карточка документа"},
                 {2, "Тальвира — Карточка: Изображение"},
                 {3, "Тальвира — Карточка документа"}};
    bool ran = false;
    // A zero-delay timer fires inside card->exec()'s event loop, so everything runs while the card
    // is modal. The ran flag proves the lambda ran at all.
    QTimer::singleShot(0, card.get(), [&] {
        ran = true;
        for (const auto &c : cases) {
            EXPECT_TRUE(card->PageControl1->requestPage(c.page));
            pressF1(card->PageControl1->currentWidget());
            // Without a help window, the test records the failure and moves on rather than
            // dereference null.
            if (!help()) {
                ADD_FAILURE() << "no help window on page " << c.page;
                continue;
            }
            EXPECT_TRUE(help()->isVisible());
            EXPECT_EQ(help()->windowTitle(), QString::fromUtf8(c.title)) << c.page;
        }
        // Not blocked by the modal card: a click in it works.
        if (help()) {
            QTest::mouseClick(help()->btnContents, Qt::LeftButton);
            EXPECT_EQ(help()->windowTitle(), QStringLiteral("Тальвира — Содержание"));
        }
        // Cancelling ends exec so the test can continue.
        card->btnCancel->click();
    });
    card->exec();
    EXPECT_TRUE(ran);
    // Four F1 presses and a contents click must leave exactly one help window, reused each time,
    // and no messages shown.
    EXPECT_EQ(card->findChildren<THelpFrm *>().size(), 1);
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(CardHelp, TheChoosersTopic)
{
    topics->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(topics.get()));
    pressF1(topics->btnOk);
    // The chooser's help window is its child, not the card's.
    auto *window = topics->findChild<THelpFrm *>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Тальвира — Выбор тематики"));
}

TEST_F(CardHelp, AMissingPageIsNamedAndAMissingLinkLeavesThePage)
{
    // A program folder whose help lacks the image page and the first steps.
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    const QDir source(QStringLiteral(TALVIRA_SOURCE_DIR "/help"));
    QDir(program.path()).mkdir(QStringLiteral("help"));
    for (const QString &name : source.entryList({QStringLiteral("*.html")})) {
        if (name != QStringLiteral("1122.html") && name != QStringLiteral("first-steps.html")) {
            ASSERT_TRUE(QFile::copy(source.filePath(name), program.filePath(QStringLiteral("help/") + name)));
        }
    }
    // ProgramDir is pointed at the temporary folder with a trailing slash. The scope guard
    // restores it even when an ASSERT returns early.
    const QString programDir = db->ProgramDir;
    db->ProgramDir = program.path() + QLatin1Char('/');
    const auto restore = qScopeGuard([&] { db->ProgramDir = programDir; });

    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showActiveCard();
    // Page 2's topic is 1122, the page left out of the copy.
    ASSERT_TRUE(card->PageControl1->requestPage(2));
    pressF1(card->PageControl1->currentWidget());
    // Exactly one error message, naming the missing file and the folder in native separators.
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QStringLiteral("«1122.html»")));
    EXPECT_TRUE(dialogs.messages()[0].text.contains(QDir::toNativeSeparators(program.path())));
    EXPECT_EQ(dialogs.messages()[0].icon, Dialogs::Icon::Error);

    // The first page's help is there; its link to the first steps is not.
    ASSERT_TRUE(card->PageControl1->requestPage(0));
    pressF1(card->PageControl1->currentWidget());
    ASSERT_NE(help(), nullptr);
    EXPECT_EQ(help()->windowTitle(), QStringLiteral("Тальвира — Карточка: Основное"));
    // Following a missing link reports it in a second message, and the window keeps its current
    // page and title.
    help()->tbPage->setSource(QUrl(QStringLiteral("first-steps.html"))); // the link, as a click gives it
    ASSERT_EQ(dialogs.messages().size(), 2);
    EXPECT_TRUE(dialogs.messages()[1].text.contains(QStringLiteral("«first-steps.html»")));
    EXPECT_EQ(help()->windowTitle(), QStringLiteral("Тальвира — Карточка: Основное"));
    card->btnCancel->click();
}

} // namespace
