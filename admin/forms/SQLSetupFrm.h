#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBMod;

// The server parameters dialog: shown when the catalogue cannot be opened at start; it can
// create a missing catalogue from the creation script. Accepted only with an open connection to
// a whole catalogue.
class TSQLSetupFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSQLSetupFrm)
public:
    explicit TSQLSetupFrm(QWidget *parent = nullptr);

    // The data module whose connection the dialog sets up; created after the dialog.
    void setDataModule(TDBMod &db) { m_db = &db; }

    QLineEdit *edHost;
    QLineEdit *edUser;
    QLineEdit *edPass;
    QComboBox *cbDatabase;
    QPushButton *btnOk;

    void FormShow();
    void cbDatabaseEnter();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Sets host, user and password from the edits, with no database chosen.
    void takeServerParams();
    // Connects to the database named in the connection's parameters; says so when that fails.
    bool connectToCatalogue();

    TDBMod *m_db = nullptr;
};
