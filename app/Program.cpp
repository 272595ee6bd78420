#include "app/Program.h"

#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "app/AdvSearchForm.h"
#include "app/Dialogs.h"
#include "app/MainFrm.h"
#include "app/PlzWaitFrm.h"
#include "card/forms/CardCommands.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "images/forms/PreviewFrm.h"
#include "images/forms/ScanFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/forms/SQLSetupFrm.h"

namespace {
Program *g_program = nullptr;
}

QString applicationTitle() { return QStringLiteral("Тальвира"); }

Program &Program::instance() { return *g_program; }
Program *Program::current() { return g_program; }

TDBMod &Program::dataModule(TDBMod *given)
{
    if (given)
        return *given;
    if (!g_program || !g_program->DBMod)
        throw Error(QStringLiteral("Нет подключения к базе данных"));
    return *g_program->DBMod;
}

Program::Program(const QString &programDir)
{
    g_program = this;
    MainFrm = std::make_unique<TMainFrm>();
    SQLSetupFrm = std::make_unique<TSQLSetupFrm>();

    DBMod = std::make_unique<TDBMod>(programDir);
    SQLSetupFrm->setDataModule(*DBMod);
    TDBMod::StartupUi ui;
    ui.askServerParameters = [this] { return SQLSetupFrm->exec() == QDialog::Accepted; };
    ui.showError = [](const QString &message) {
        Dialogs::instance().message(message, applicationTitle(), Dialogs::Icon::Error);
    };
    DBMod->DataModuleCreate(ui);
    SQLSetupFrm.reset(); // shown at most once per run

    UnitFrm = std::make_unique<TUnitFrm>();
    connectCardCommands(*MainFrm, *UnitFrm);
    ScanFrm = std::make_unique<TScanFrm>();
    TopicFrm = std::make_unique<TTopicFrm>();
    PreviewFrm = std::make_unique<TPreviewFrm>();
    PlzWaitFrm = std::make_unique<TPlzWaitFrm>();
    SelectionForm = std::make_unique<TSelectionForm>();
    LoginForm = std::make_unique<TLoginForm>();
    SetupForm = std::make_unique<TSetupForm>();
    AdvSearchForm = std::make_unique<TAdvSearchForm>();
}

Program::~Program()
{
    AdvSearchForm.reset();
    SetupForm.reset();
    LoginForm.reset();
    SelectionForm.reset();
    PlzWaitFrm.reset();
    PreviewFrm.reset();
    TopicFrm.reset();
    ScanFrm.reset();
    UnitFrm.reset();
    DBMod.reset();
    SQLSetupFrm.reset();
    MainFrm.reset();
    g_program = nullptr;
}
