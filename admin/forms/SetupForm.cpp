#include "admin/forms/SetupForm.h"

TSetupForm::TSetupForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Параметры"));
}
