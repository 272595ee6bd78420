#pragma once

#include <QDialog>

// Not built yet: the window exists with its caption so start-up creates every window in order.
class TScanFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanFrm)
public:
    explicit TScanFrm(QWidget *parent = nullptr);
};
