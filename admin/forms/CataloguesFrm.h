#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;

namespace store {
class Connection;
}

// The catalogues kept by the server (in the program's data folder for the embedded one), with
// their size and the date of their last change; any but the one in use can be deleted. F1 shows
// its help page from the program folder's help/.
class TCataloguesFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TCataloguesFrm)
public:
    // connection: the program's own, its database the catalogue in use.
    explicit TCataloguesFrm(store::Connection &connection, const QString &programDir, QWidget *parent = nullptr);

    QLabel *lblCatalogues;
    QTableWidget *grCatalogues;
    QPushButton *btnDelete;
    QPushButton *btnClose;

    // Reads the list again, keeping the chosen row when it is still there.
    void fill();
    void btnDeleteClick();
    void grCataloguesChange();

private:
    QString chosenName() const;

    store::Connection &m_connection;
};
