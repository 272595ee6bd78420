/*
 * Wires the scan commands. The main window's action runs actNewScannerExecute. The card receives
 * two callbacks: one opens the scanning dialog and reports OK, and the other scans into a new
 * document of the card's data module.
 */
#include "app/ScanCommands.h"

#include "app/MainFrm.h"
#include "card/forms/UnitFrm.h"
#include "intake/forms/ScanFrm.h"
#include "store/DBMod.h"
#include "ui/ErrorDisplay.h"
#include "ui/PlzWaitFrm.h"
#include "ui/Shared.h"

#include <QAction>
#include <QLineEdit>

#include <optional>

void connectScanCommands(TMainFrm &main, TUnitFrm &card, TScanFrm &scan)
{
    QObject::connect(main.actNewScanner, &QAction::triggered, &scan,
                     guarded([&main, &card, &scan] { actNewScannerExecute(main, card, scan); }));
    card.askForScan = [&scan] { return scan.exec() == QDialog::Accepted; };
    card.scanToNewDocument = [&card, &scan] { scan.ScanToNewDocument(card.dataModule()); };
}

void actNewScannerExecute(TMainFrm &main, TUnitFrm &card, TScanFrm &scan)
{
    if (scan.exec() != QDialog::Accepted)
        return;
    bool scanned = false;
    {
        // The notice lives only inside this block, so the wait window is gone before the card
        // opens. With no shared wait window the scan runs without one.
        std::optional<WaitNotice> notice;
        if (TPlzWaitFrm *wait = ui::shared().plzWaitFrm)
            notice.emplace(*wait, QStringLiteral("Сканирование и обработка изображения,\r\nпожалуйста подождите ..."));
        scanned = scan.ScanToNewDocument(card.dataModule());
    }
    if (!scanned || card.exec() != QDialog::Accepted || !main.actFonds->isChecked())
        return;
    main.SelectNavigatorUnit(card.edFond->text(), card.edOpis->text(), card.edUnit->text());
}
