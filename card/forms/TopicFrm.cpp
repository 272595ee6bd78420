#include "card/forms/TopicFrm.h"

TTopicFrm::TTopicFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TopicFrm"));
    setWindowTitle(QStringLiteral("Выберите тематику"));
}
