/*
 * Sets up the scanning dialog, giving it an object name and window caption.
 */
#include "images/forms/ScanFrm.h"

TScanFrm::TScanFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanFrm"));
    setWindowTitle(QStringLiteral("Сканирование"));
}
