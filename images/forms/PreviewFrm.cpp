/*
 * Sets up the image preview dialog, giving it an object name and window caption.
 */
#include "images/forms/PreviewFrm.h"

TPreviewFrm::TPreviewFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewFrm"));
    setWindowTitle(QStringLiteral("Просмотр изображения"));
}

void TPreviewFrm::setBrowsedList(store::Dataset &, bool) {}
