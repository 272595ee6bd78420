#pragma once

#include <QDialog>
#include <QList>

#include <functional>

class QAbstractItemModel;
class QLineEdit;
class QPushButton;

namespace listfind {

// The first row after start (wrapping round to the top, start itself last) in which the shown
// text of one of the columns contains text, without regard to case; -1 when none does or the
// text is empty.
int nextRow(const QAbstractItemModel &model, const QList<int> &columns, int start, const QString &text);

} // namespace listfind

// The list's find dialog: "Найти далее" moves the list to the next row holding the text and
// the dialog stays open for the next one.
class TListFindForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TListFindForm)
public:
    explicit TListFindForm(QWidget *parent = nullptr);

    QLineEdit *edFindText;
    QPushButton *btnFindNext;
    QPushButton *btnClose;

    // Looks for the text; false when nothing was found.
    std::function<bool(const QString &)> findNext;

    void btnFindNextClick();

protected:
    void showEvent(QShowEvent *event) override;
};
