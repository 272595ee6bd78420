/*
 * Searches the document list for text and provides the small dialog that asks for it. nextRow
 * walks a model's rows in a cycle and tests the shown text of the given columns. The dialog does
 * not touch any list itself: "Найти далее" passes the typed text to the findNext callback that its
 * owner sets, and the dialog stays open for the next search.
 */
#include "app/ListFind.h"

#include "ui/ErrorDisplay.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace listfind {

int nextRow(const QAbstractItemModel &model, const QList<int> &columns, int start, const QString &text)
{
    const int rows = model.rowCount();
    // Returning early here also avoids a modulo by zero when the model has no rows.
    if (text.isEmpty() || rows == 0)
        return -1;
    for (int step = 1; step <= rows; ++step) {
        // With 5 rows and start 3, the rows tested are 4, 0, 1, 2 and then 3. A start of -1 or
        // below is treated as -1, so the scan runs 0 to 4.
        const int row = ((start < 0 ? -1 : start) + step) % rows;
        // Columns are tested in the order given, and a match in any one of them ends the search on
        // that row.
        for (int column : columns)
            if (model.index(row, column).data(Qt::DisplayRole).toString().contains(text, Qt::CaseInsensitive))
                return row;
    }
    return -1;
}

} // namespace listfind

TListFindForm::TListFindForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ListFindForm"));
    setWindowTitle(QStringLiteral("Поиск в списке"));
    edFindText = new QLineEdit;
    edFindText->setObjectName(QStringLiteral("edFindText"));
    auto *label = new QLabel(QStringLiteral("Найти:"));
    label->setBuddy(edFindText);
    edFindText->setAccessibleName(QStringLiteral("Найти"));
    btnFindNext = new QPushButton(QStringLiteral("Найти далее"));
    btnFindNext->setObjectName(QStringLiteral("btnFindNext"));
    // Enter in the text field runs the search; Close is not auto-default, so Enter never closes
    // the dialog instead.
    btnFindNext->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("Закрыть"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    connect(btnFindNext, &QPushButton::clicked, this, guarded([this] { btnFindNextClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(edFindText, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnFindNext);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
    // The dialog is fixed at its natural size but at least 360 pixels wide.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
}

void TListFindForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On every showing the previous text is selected, so typing replaces it.
    edFindText->setFocus();
    edFindText->selectAll();
}

void TListFindForm::btnFindNextClick()
{
    // Without a callback, or with an empty field, the click does nothing. The callback's
    // found/not-found result is not used here.
    if (findNext && !edFindText->text().isEmpty())
        findNext(edFindText->text());
}
