#include "publish/forms/SelectionForm.h"

#include "store/DBMod.h"
#include "ui/Shared.h"

namespace {
// Placeholder: the selection's list lives on the catalogue connection when there is one.
store::Connection &selectionConnection()
{
    static store::Connection unconnected;
    return ui::shared().dataModule ? ui::shared().dataModule->MyServer : unconnected;
}
} // namespace

TSelectionForm::TSelectionForm(QWidget *parent) : QDialog(parent), mySelect(selectionConnection(), QStringLiteral("mySelect"))
{
    setObjectName(QStringLiteral("SelectionForm"));
    setWindowTitle(QStringLiteral("Подборка"));
}

// Placeholders until the selection window is built.
void TSelectionForm::AddToSelection(const QString &) {}
void TSelectionForm::RemoveFromSelection(qint64) {}
bool TSelectionForm::IsInSelection(qint64) const { return false; }
