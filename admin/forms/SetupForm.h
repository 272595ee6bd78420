#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TDBMod;

// The settings dialog: the image storage format, the compression quality and the editing
// password, each written to its settings row only when it changed. The password is never shown:
// its field starts empty with a hint whether one is set; a password typed there replaces it, and
// chkRemovePassword removes it (an empty field keeps it).
class TSetupForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSetupForm)
public:
    explicit TSetupForm(QWidget *parent = nullptr);

    // The data module whose settings the dialog edits (the program's unless given).
    void setDataModule(TDBMod &db) { m_db = &db; }

    QGroupBox *gbImgStorage;
    QComboBox *cbFormat;
    QLabel *lblQuality;
    QLineEdit *edQuality; // the text part of udQuality
    QSpinBox *udQuality;
    QLabel *lblHint;
    QGroupBox *gbPassword;
    QLabel *lblPassword;
    QLineEdit *edPassword;
    QCheckBox *chkRemovePassword;
    QPushButton *btnSave;
    QPushButton *btnClose;

    void FormShow();
    void cbFormatChange();
    void chkRemovePasswordClick();
    void btnSaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDBMod &db() const;
    TDBMod *m_db = nullptr;
    // The quality the dialog opened with: a stored quality below the control's range shows as
    // the lowest position, and saving untouched must not write that position back.
    int m_shownQuality = 0;
};
