#pragma once

#include "store/Dataset.h"

#include <QDialog>

// Not built yet: the window exists with its caption so start-up creates every window in order.
class TSelectionForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSelectionForm)
public:
    explicit TSelectionForm(QWidget *parent = nullptr);

    // Placeholders of the selection's interface, so the viewer can call it; the selection
    // window brings the real ones.
    store::Dataset mySelect;
    void AddToSelection(const QString &ids);
    void RemoveFromSelection(qint64 id);
    bool IsInSelection(qint64 id) const;
};
