#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBMod;

// The login dialog: view-only work, or editing with the password.
class TLoginForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLoginForm)
public:
    enum class Outcome { ViewOnly, Editing, Closed };

    explicit TLoginForm(QWidget *parent = nullptr);

    // The data module that holds the password (the program's unless given).
    void setDataModule(TDBMod &db) { m_db = &db; }

    // Shows the dialog modally and tells what the user chose.
    Outcome ask();
    Outcome outcome() const { return m_outcome; }

    QGroupBox *rgMode;
    QButtonGroup *rgModeButtons; // ids are the item indexes: 0 view-only, 1 editing
    QRadioButton *rbViewOnly;
    QRadioButton *rbEditing;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QPushButton *btnOk;

    int modeIndex() const;
    void rgModeClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    TDBMod &db() const;
    TDBMod *m_db = nullptr;
    Outcome m_outcome = Outcome::Closed;
};
