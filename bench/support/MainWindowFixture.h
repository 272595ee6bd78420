#pragma once

#include "TestEnv.h"

#include "app/MainFrm.h"
#include "store/DBMod.h"

#include <QApplication>
#include <QtGlobal>
#include <QString>

#include <memory>

namespace benchenv {

// How many documents the main window's catalogue holds: TALVIRA_BENCH_DOCUMENTS, else 100,000.
inline int documentCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TALVIRA_BENCH_DOCUMENTS", &ok);
    return ok && n > 0 ? n : 100000;
}

// The main window over a catalogue, opened once for the whole program and closed before the
// embedded server ends.
struct MainWindowFixture
{
    std::unique_ptr<TDBMod> db;
    std::unique_ptr<TMainFrm> window;
};

inline MainWindowFixture &mainWindowOver(const QString &catalogue)
{
    static MainWindowFixture f = [&catalogue] {
        MainWindowFixture x;
        x.db = testenv::openDataModule(catalogue);
        x.window = std::make_unique<TMainFrm>();
        x.window->setDataModule(*x.db);
        x.window->resize(1000, 700);
        x.window->show();
        QApplication::processEvents();
        testenv::atServerEnd([] {
            f.window.reset();
            f.db.reset();
        });
        return x;
    }();
    return f;
}

} // namespace benchenv
