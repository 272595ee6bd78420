#include "publish/forms/SelectionForm.h"

TSelectionForm::TSelectionForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectionForm"));
    setWindowTitle(QStringLiteral("Подборка"));
}
