#include "app/AdvSearchForm.h"

TAdvSearchForm::TAdvSearchForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AdvSearchForm"));
    setWindowTitle(QStringLiteral("Расширенный поиск"));
}
