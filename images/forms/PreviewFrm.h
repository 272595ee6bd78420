#pragma once

#include <QDialog>

// Not built yet: the window exists with its caption so start-up creates every window in order.
class TPreviewFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPreviewFrm)
public:
    explicit TPreviewFrm(QWidget *parent = nullptr);
};
