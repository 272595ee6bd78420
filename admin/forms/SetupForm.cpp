/*
 * Edits the data module's image storage format, image quality and editing password. FormShow loads
 * the current values each time the program opens the dialog and remembers the quality shown. The
 * format and password handlers keep the hint texts and the visibility of the quality control in
 * step. btnSaveClick builds a SettingsChange from the controls and applies it, so only values that
 * differ are written, and the dialog closes after saving.
 */
#include "admin/forms/SetupForm.h"

#include "admin/Settings.h"
#include "store/DBMod.h"
#include "ui/ErrorDisplay.h"
#include "ui/Shared.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

TSetupForm::TSetupForm(QWidget *parent)
    : QDialog(parent), gbImgStorage(new QGroupBox(QStringLiteral("Формат хранения изображений"))),
      cbFormat(new QComboBox), lblQuality(new QLabel(QStringLiteral("Качество"))), udQuality(new QSpinBox),
      lblHint(new QLabel), gbPassword(new QGroupBox(QStringLiteral("Режим редактирования"))),
      lblPassword(new QLabel(QStringLiteral("Пароль"))), edPassword(new QLineEdit),
      chkRemovePassword(new QCheckBox(QStringLiteral("Снять пароль"))),
      btnSave(new QPushButton(QStringLiteral("Сохранить"))), btnClose(new QPushButton(QStringLiteral("Закрыть")))
{
    setObjectName(QStringLiteral("SetupForm"));
    setWindowTitle(QStringLiteral("Параметры"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    gbImgStorage->setObjectName(QStringLiteral("gbImgStorage"));
    cbFormat->setObjectName(QStringLiteral("cbFormat"));
    cbFormat->addItems(admin::formatNames());
    cbFormat->setCurrentIndex(0);
    cbFormat->setAccessibleName(gbImgStorage->title());
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    udQuality->setObjectName(QStringLiteral("udQuality"));
    // The spin box clamps values outside 55 to 100, so a stored quality below 55 shows as 55;
    // m_shownQuality lets the save tell that apart from a real choice.
    udQuality->setRange(admin::kQualityMin, admin::kQualityMax);
    udQuality->setSingleStep(admin::kQualityStep);
    udQuality->setValue(75);
    udQuality->setAccessibleName(lblQuality->text());
    lblQuality->setBuddy(udQuality);
    // The spin box's own line edit, found among its children so it can be given an object name.
    edQuality = udQuality->findChild<QLineEdit *>();
    edQuality->setObjectName(QStringLiteral("edQuality"));
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    // Keeps room for two lines, so the box does not shrink for a one-line or empty hint.
    lblHint->setMinimumHeight(lblHint->fontMetrics().lineSpacing() * 2);
    gbPassword->setObjectName(QStringLiteral("gbPassword"));
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setAccessibleName(lblPassword->text());
    lblPassword->setBuddy(edPassword);
    // Room for the longest hint, so the field shows it whole.
    edPassword->setMinimumWidth(edPassword->fontMetrics().horizontalAdvance(admin::passwordHint(true, false))
                                + edPassword->fontMetrics().averageCharWidth() * 4);
    chkRemovePassword->setObjectName(QStringLiteral("chkRemovePassword"));
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSave->setDefault(true);

    auto *storage = new QGridLayout(gbImgStorage);
    storage->addWidget(cbFormat, 0, 0);
    storage->addWidget(lblQuality, 0, 1);
    storage->addWidget(udQuality, 0, 2);
    storage->addWidget(lblHint, 1, 0, 1, 3);
    storage->setColumnStretch(0, 1);
    auto *password = new QGridLayout(gbPassword);
    password->addWidget(lblPassword, 0, 0);
    password->addWidget(edPassword, 0, 1);
    password->addWidget(chkRemovePassword, 1, 1, Qt::AlignLeft);
    password->setColumnStretch(1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbImgStorage);
    layout->addWidget(gbPassword);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(340);

    connect(cbFormat, &QComboBox::currentIndexChanged, this, guarded([this] { cbFormatChange(); }));
    connect(chkRemovePassword, &QCheckBox::clicked, this, guarded([this] { chkRemovePasswordClick(); }));
    connect(btnSave, &QPushButton::clicked, this, guarded([this] { btnSaveClick(); }));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TDBMod &TSetupForm::db() const { return ui::dataModule(m_db); }

void TSetupForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred on the main window when there is one other than this dialog.
    if (QWidget *main = ui::shared().mainWindow; main && main != this)
        move(main->geometry().center() - rect().center());
    // Only the program's own shows reload the values, so restoring a minimised dialog keeps the
    // user's edits.
    guarded([this] { FormShow(); })();
}

void TSetupForm::FormShow()
{
    const TDBMod &d = db();
    edPassword->clear();
    // Unchecked before chkRemovePasswordClick runs, so the field is enabled and its hint says
    // whether a password is set; removal is offered only when a password is stored.
    chkRemovePassword->setChecked(false);
    chkRemovePassword->setEnabled(!d.AccessPassword.isEmpty());
    chkRemovePasswordClick();
    // ImageFormat is used directly as the combo index, in the order formatNames gives.
    cbFormat->setCurrentIndex(d.ImageFormat);
    udQuality->setValue(d.ImageQuality);
    // Read back from the spin box and not from ImageQuality, so it holds the clamped value: a
    // stored 50 gives 55 here.
    m_shownQuality = udQuality->value();
    // Called directly because setCurrentIndex emits no signal when the index is unchanged.
    cbFormatChange();
}

void TSetupForm::cbFormatChange()
{
    const int format = cbFormat->currentIndex();
    const bool lossy = admin::formatHasQuality(format);
    // Hidden for TIFF; its value is still passed to settingsChange on save.
    udQuality->setVisible(lossy);
    lblQuality->setVisible(lossy);
    lblHint->setText(admin::formatHint(format));
}

void TSetupForm::chkRemovePasswordClick()
{
    const bool remove = chkRemovePassword->isChecked();
    // Checking the box drops anything typed, so a removal never carries a new password as well.
    if (remove)
        edPassword->clear();
    edPassword->setEnabled(!remove);
    edPassword->setPlaceholderText(admin::passwordHint(!db().AccessPassword.isEmpty(), remove));
    edPassword->setAccessibleDescription(edPassword->placeholderText());
}

void TSetupForm::btnSaveClick()
{
    // The fields follow SettingsEntry's order: new password, remove flag, format, quality, shown
    // quality.
    const admin::SettingsChange change =
        admin::settingsChange(db(), {edPassword->text(), chkRemovePassword->isChecked(), cbFormat->currentIndex(),
                                     udQuality->value(), m_shownQuality});
    // If applySettings throws, accept is skipped and the dialog stays open.
    admin::applySettings(db(), change);
    accept();
}
