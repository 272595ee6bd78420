// Every window's buttons, check boxes and labels of fields carry an underlined letter, and no two
// things a window shows at once share one: Alt and the letter reaches each of them. ОК, Отмена and
// Закрыть answer to Enter and Esc instead; buttons without a word (an ellipsis, an icon) have a
// key of their own or are reached by Tab.
#include "ScriptedDialogs.h"
#include "TestEnv.h"

#include "admin/forms/LoginForm.h"
#include "admin/forms/SQLSetupFrm.h"
#include "admin/forms/SetupForm.h"
#include "app/AdvSearchForm.h"
#include "intake/forms/ImportForm.h"
#include "intake/forms/ScanFrm.h"
#include "publish/forms/GalleryForm.h"
#include "publish/forms/SelectionForm.h"
#include "images/ImageStore.h"
#include "store/DBMod.h"
#include "ui/FileChooser.h"
#include "ui/Help.h"
#include "viewer/forms/PreviewFrm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

bool hasWord(const QString &text) { return text.contains(QRegularExpression(QStringLiteral("\\w{2,}"))); }

// The letters of what the window shows now; a failure names the window and the text.
void expectLetters(QWidget *window, const QString &name)
{
    SCOPED_TRACE(name.toStdString());
    const QStringList answeredByEnterOrEsc{QStringLiteral("ОК"), QStringLiteral("Отмена"), QStringLiteral("Закрыть")};
    QMap<QKeySequence, QString> taken;
    const auto take = [&](const QString &text) {
        const QKeySequence letter = QKeySequence::mnemonic(text);
        EXPECT_FALSE(letter.isEmpty()) << "no letter: " << text.toStdString();
        if (letter.isEmpty())
            return;
        EXPECT_FALSE(taken.contains(letter)) << text.toStdString() << " and " << taken.value(letter).toStdString();
        taken.insert(letter, text);
    };
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(window) || !hasWord(b->text()) || answeredByEnterOrEsc.contains(b->text()))
            continue;
        take(b->text());
    }
    for (QLabel *l : window->findChildren<QLabel *>()) {
        QWidget *buddy = l->buddy();
        if (l->isVisibleTo(window) && buddy && buddy->focusPolicy() != Qt::NoFocus && buddy->isVisibleTo(window))
            take(l->text());
    }
    for (QGroupBox *g : window->findChildren<QGroupBox *>())
        if (g->isVisibleTo(window) && g->title().contains(u'&'))
            take(g->title());
}

class Mnemonics : public ::testing::Test
{
protected:
    void SetUp() override { db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("mnem"))); }
    void TearDown() override { db.reset(); }
    std::unique_ptr<TDBMod> db;
    ScriptedDialogs dialogs;
};

TEST_F(Mnemonics, EveryWindowHasItsLettersOnceEach)
{
    const auto check = [](QWidget &w, const QString &name) {
        w.show();
        QApplication::processEvents();
        expectLetters(&w, name);
        w.hide();
    };
    TImportForm import(nullptr, db.get());
    check(import, QStringLiteral("импорт"));
    TScanFrm scan;
    scan.listDevices = [] { return QList<sane::DeviceInfo>{}; };
    check(scan, QStringLiteral("сканирование"));
    TSetupForm setup;
    setup.setDataModule(*db);
    check(setup, QStringLiteral("параметры"));
    TLoginForm login;
    login.setDataModule(*db);
    check(login, QStringLiteral("вход"));
    TSQLSetupFrm server;
    server.setDataModule(*db);
    check(server, QStringLiteral("параметры сервера"));
    TAdvSearchForm search;
    check(search, QStringLiteral("расширенный поиск"));
    TSelectionForm selection(db.get());
    check(selection, QStringLiteral("подборка"));
    TPreviewFrm viewer;
    viewer.setDataModule(*db);
    check(viewer, QStringLiteral("просмотр"));
    THelpFrm help;
    check(help, QStringLiteral("справка"));
    TFileChooser chooser(nullptr, QStringLiteral("Открыть"), QString(), images::qtFileFilter(images::photoFilterText()),
                         TImportForm::kHelpTopic, [this] { return db->ProgramDir; });
    check(chooser, QStringLiteral("открытие файла"));

    // The wizard, page by page.
    TGalleryForm gallery;
    gallery.show();
    for (int page = 0; page < 3; ++page) {
        QApplication::processEvents();
        expectLetters(&gallery, QStringLiteral("выставка, страница %1").arg(page + 1));
        if (page < 2)
            gallery.btnNext->click();
    }
}

} // namespace
