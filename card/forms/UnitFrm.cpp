#include "card/forms/UnitFrm.h"

TUnitFrm::TUnitFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UnitFrm"));
    setWindowTitle(QStringLiteral("Карточка документа"));
}
