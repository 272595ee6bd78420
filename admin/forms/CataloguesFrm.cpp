/*
 * Shows the server's catalogues in a table of name, size and change date, and deletes the chosen
 * one after a confirmation. fill rebuilds the table from admin::listCatalogues and selects a row
 * again. chosenName reads the bare name stored under kNameRole in column 0, so the " (открыт)"
 * suffix shown for the catalogue in use never reaches a comparison. grCataloguesChange and
 * btnDeleteClick both rely on that name. The catalogue named by the connection's database
 * parameter cannot be deleted: the button is disabled for it and the click handler checks again.
 */
#include "admin/forms/CataloguesFrm.h"

#include "admin/Catalogues.h"
#include "store/Connection.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Каталоги");
constexpr int kNameRole = Qt::UserRole;
constexpr int kHelpTopic = 1230;

} // namespace

TCataloguesFrm::TCataloguesFrm(store::Connection &connection, const QString &programDir, QWidget *parent)
    : QDialog(parent), lblCatalogues(new QLabel(QStringLiteral("&Каталоги базы данных:"))),
      grCatalogues(new QTableWidget(0, 3)), btnDelete(new QPushButton(QStringLiteral("&Удалить ..."))),
      btnClose(new QPushButton(QStringLiteral("&Закрыть"))), m_connection(connection)
{
    setObjectName(QStringLiteral("CataloguesFrm"));
    setWindowTitle(kCaption);
    lblCatalogues->setObjectName(QStringLiteral("lblCatalogues"));
    lblCatalogues->setBuddy(grCatalogues);
    grCatalogues->setObjectName(QStringLiteral("grCatalogues"));
    grCatalogues->setAccessibleName(QStringLiteral("Каталоги"));
    grCatalogues->setHorizontalHeaderLabels({QStringLiteral("Каталог"), QStringLiteral("Размер"), QStringLiteral("Изменён")});
    grCatalogues->setSelectionBehavior(QAbstractItemView::SelectRows);
    grCatalogues->setSelectionMode(QAbstractItemView::SingleSelection);
    grCatalogues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grCatalogues->setTabKeyNavigation(false);
    grCatalogues->verticalHeader()->hide();
    grCatalogues->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grCatalogues->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    grCatalogues->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnDelete->setAutoDefault(false);
    btnClose->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnDelete);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblCatalogues);
    layout->addWidget(grCatalogues, 1);
    layout->addLayout(buttons);
    // Room for a restored catalogue's name (the current one with a date and time) and its figures.
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 18);

    connect(btnDelete, &QPushButton::clicked, this, guarded([this] { btnDeleteClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(grCatalogues, &QTableWidget::itemSelectionChanged, this, [this] { grCataloguesChange(); });
    addHelpKey(this, kHelpTopic, [programDir] { return programDir; });
    fill();
}

void TCataloguesFrm::fill()
{
    // Read before the rows are replaced, so the same catalogue can be selected again below.
    const QString chosen = chosenName();
    const QString current = m_connection.params().database;
    const QList<admin::CatalogueInfo> list = admin::listCatalogues(m_connection);
    grCatalogues->setRowCount(int(list.size()));
    // Row to select: the previously chosen catalogue if it is still listed, otherwise the row of
    // the catalogue in use; -1 leaves nothing selected. A chosen row later in the list still
    // overrides an in-use row found earlier.
    int select = -1;
    for (int row = 0; row < list.size(); ++row) {
        const admin::CatalogueInfo &c = list[row];
        const bool inUse = c.name == current;
        auto *name = new QTableWidgetItem(inUse ? c.name + QStringLiteral(" (открыт)") : c.name);
        name->setData(kNameRole, c.name);
        auto *size = new QTableWidgetItem(admin::sizeText(c.bytes));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // An invalid date leaves the cell empty; a valid one is written as day.month.year
        // hours:minutes.
        auto *date = new QTableWidgetItem(c.changed.isValid() ? QLocale(QLocale::Russian).toString(c.changed, QStringLiteral("dd.MM.yyyy HH:mm"))
                                                              : QString());
        grCatalogues->setItem(row, 0, name);
        grCatalogues->setItem(row, 1, size);
        grCatalogues->setItem(row, 2, date);
        if (c.name == chosen || (select < 0 && inUse))
            select = row;
    }
    if (select >= 0)
        grCatalogues->selectRow(select);
    // Called even when nothing was selected, so the delete button follows the new list and not the
    // old one.
    grCataloguesChange();
}

QString TCataloguesFrm::chosenName() const
{
    // currentRow is -1 when there is no current row, and item() then gives null. A current row
    // that is not selected also gives an empty name.
    const QTableWidgetItem *item = grCatalogues->item(grCatalogues->currentRow(), 0);
    return item && item->isSelected() ? item->data(kNameRole).toString() : QString();
}

void TCataloguesFrm::grCataloguesChange()
{
    const QString name = chosenName();
    // Disabled with no selection and for the catalogue in use.
    btnDelete->setEnabled(!name.isEmpty() && name != m_connection.params().database);
}

void TCataloguesFrm::btnDeleteClick()
{
    const QString name = chosenName();
    // The same rule the button state keeps, checked again so a direct call cannot delete the open
    // catalogue.
    if (name.isEmpty() || name == m_connection.params().database)
        return;
    // The question quotes the size and date as shown in cells 1 and 2 of this row, which fill sets
    // for every row.
    const int row = grCatalogues->currentRow();
    const QString question = QStringLiteral("Удалить каталог «%1» (%2, изменён %3)?\nВсе его фотодокументы будут удалены "
                                            "безвозвратно.")
                                 .arg(name, grCatalogues->item(row, 1)->text(), grCatalogues->item(row, 2)->text());
    // Enter must not delete: No is the default.
    if (!Dialogs::instance().confirm(question, kCaption, Dialogs::Icon::Warning, QMessageBox::No))
        return;
    // After the deletion, fill rereads the list. The deleted name is no longer there to match, so
    // the selection falls back to the catalogue in use, which disables the button.
    admin::deleteCatalogue(m_connection, name, m_connection.params().database);
    fill();
}
