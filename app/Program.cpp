#include "app/Program.h"

#include "admin/forms/LoginForm.h"
#include "admin/forms/SetupForm.h"
#include "app/AdvSearchForm.h"
#include "ui/Dialogs.h"
#include "app/MainFrm.h"
#include "app/ScanCommands.h"
#include "ui/PlzWaitFrm.h"
#include "app/CardCommands.h"
#include "app/ImportCommands.h"
#include "app/ViewerCommands.h"
#include "card/forms/TopicFrm.h"
#include "card/forms/UnitFrm.h"
#include "intake/Import.h"
#include "viewer/forms/PreviewFrm.h"
#include "intake/forms/ScanFrm.h"
#include "publish/forms/SelectionForm.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "admin/forms/SQLSetupFrm.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QDialog>

namespace {

Program *g_program = nullptr;

void settleUnfinishedDocuments(TDBMod &db, const TDBMod::StartupUi &ui)
{
    // A catalogue kept here has no other workstation, so a document still marked unfinished was
    // left by a kill during an import or a scan: kept if its image was stored, removed if not.
    // On a shared server another workstation may be in the middle of one; the next import
    // settles them there.
    if (db.ConnectFailed || db.MyServer.params().remote)
        return;
    try {
        images::FinishImports(db);
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const Error *>(&e);
        ui.showError(own ? own->message() : QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

Program &Program::instance() { return *g_program; }
Program *Program::current() { return g_program; }

Program::Program(const QString &programDir)
{
    g_program = this;
    MainFrm = std::make_unique<TMainFrm>();
    ui::shared().mainWindow = MainFrm.get();
    SQLSetupFrm = std::make_unique<TSQLSetupFrm>();
    PlzWaitFrm = std::make_unique<TPlzWaitFrm>();
    ui::shared().plzWaitFrm = PlzWaitFrm.get();

    DBMod = std::make_unique<TDBMod>(programDir);
    ui::shared().dataModule = DBMod.get();
    SQLSetupFrm->setDataModule(*DBMod);
    TDBMod::StartupUi ui;
    ui.askServerParameters = [this] { return SQLSetupFrm->exec() == QDialog::Accepted; };
    ui.showError = [](const QString &message) {
        Dialogs::instance().message(message, ui::applicationTitle(), Dialogs::Icon::Error);
    };
    ui.whileWaiting = [this](const QString &message, const std::function<void()> &work) {
        const WaitNotice notice(*PlzWaitFrm, message);
        work();
    };
    DBMod->DataModuleCreate(ui);
    SQLSetupFrm.reset(); // shown at most once per run
    settleUnfinishedDocuments(*DBMod, ui);

    ui::SharedWindows &shared = ui::shared();
    UnitFrm = std::make_unique<TUnitFrm>();
    shared.unitFrm = UnitFrm.get();
    connectCardCommands(*MainFrm, *UnitFrm);
    connectImportCommands(*MainFrm, *UnitFrm);
    ScanFrm = std::make_unique<TScanFrm>();
    connectScanCommands(*MainFrm, *UnitFrm, *ScanFrm);
    TopicFrm = std::make_unique<TTopicFrm>();
    shared.topicFrm = TopicFrm.get();
    PreviewFrm = std::make_unique<TPreviewFrm>();
    shared.previewFrm = PreviewFrm.get();
    SelectionForm = std::make_unique<TSelectionForm>();
    shared.selectionForm = SelectionForm.get();
    connectCardToViewer(*UnitFrm, *PreviewFrm);
    connectViewerToSelection(*PreviewFrm, *SelectionForm);
    LoginForm = std::make_unique<TLoginForm>();
    shared.loginForm = LoginForm.get();
    SetupForm = std::make_unique<TSetupForm>();
    shared.setupForm = SetupForm.get();
    AdvSearchForm = std::make_unique<TAdvSearchForm>();
}

void Program::endOnSignal()
{
    Program *program = g_program;
    // Each modal loop returns once its dialog is gone; what opened it carries on as after Esc.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || !w->isModal())
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
    // Other windows go without their questions: the session is ending and cannot wait for them.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isModal() && (!program || w != program->MainFrm.get()))
            w->hide();
    if (program && program->MainFrm && program->MainFrm->isVisible())
        program->MainFrm->close();
    QCoreApplication::quit();
}

Program::~Program()
{
    ui::shared() = {};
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
