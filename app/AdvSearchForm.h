#pragma once

#include <QDialog>

// Not built yet: the window exists with its caption so start-up creates every window in order.
class TAdvSearchForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAdvSearchForm)
public:
    explicit TAdvSearchForm(QWidget *parent = nullptr);
};
