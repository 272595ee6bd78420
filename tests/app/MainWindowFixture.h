#pragma once

// What the main window's tests share: a catalogue of the test's own, no layout file at the start
// and none left behind, the window on a screen of a given size, and documents by shelf mark.
#include "ScriptedDialogs.h"
#include "TestEnv.h"
#include "app/MainFrm.h"
#include "store/DBMod.h"
#include "store/IniFile.h"
#include "store/SampleCatalogue.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace apptest {

inline const QString kCommon = QStringLiteral("COMMON");

inline sample::Document doc(const QString &f, const QString &o, const QString &d, int list, const QString &caption,
                            std::optional<int> year = {}, const QString &topics = {})
{
    sample::Document x;
    x.fnum = f;
    x.onum = o;
    x.dnum = d;
    x.list = list;
    x.caption = caption;
    x.year = year;
    x.topicList = topics;
    return x;
}

// A document of inventory 1, unit 1 of its fond.
inline sample::Document doc(const QString &f, int list, const QString &caption, std::optional<int> year = {})
{
    return doc(f, QStringLiteral("1"), QStringLiteral("1"), list, caption, year);
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = testenv::makeDataModule(testenv::uniqueDatabaseName(QStringLiteral("mw")));
        QFile::remove(db->iniPath());
    }
    void TearDown() override
    {
        window.reset();
        QFile::remove(db->iniPath());
    }

    void writeIni(const QString &key, int value) { IniFile(db->iniPath()).writeInteger(kCommon, key, value); }
    int readIni(const QString &key) const { return IniFile(db->iniPath()).readInteger(kCommon, key, -1); }

    // The window on the test's catalogue, as if the screen were this large; not yet shown.
    void create(QSize screen = {1920, 1080})
    {
        window = std::make_unique<TMainFrm>();
        window->setDataModule(*db);
        window->screenSize = [screen] { return screen; };
    }
    void open(QSize screen = {1920, 1080})
    {
        create(screen);
        window->show();
        QApplication::processEvents();
    }

    ScriptedDialogs dialogs;
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TMainFrm> window;
};

} // namespace apptest
