#pragma once

#include <QDialog>

namespace store {
class Dataset;
}

// Not built yet: the window exists with its caption so start-up creates every window in order.
class TPreviewFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TPreviewFrm)
public:
    explicit TPreviewFrm(QWidget *parent = nullptr);

    // The list the viewer walks: the main list, or the selection (inSelection) whose documents it
    // offers to remove.
    void setBrowsedList(store::Dataset &list, bool inSelection);
};
