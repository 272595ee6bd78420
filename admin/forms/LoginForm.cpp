/*
 * Runs the login dialog, which records view-only or editing work in m_outcome. ask resets it to
 * Closed before exec, so closing by the title bar reports Closed. Editing is granted only when the
 * typed password matches the data module's stored one, and a stored plain password is then
 * replaced by its hash. The password row is hidden until editing is chosen, and the fixed height
 * switches between two sizes with it.
 */
#include "admin/forms/LoginForm.h"

#include "admin/Password.h"
#include "admin/Settings.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Shared.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 300;
constexpr int kViewOnlyHeight = 126;
constexpr int kEditingHeight = 164;
} // namespace

TLoginForm::TLoginForm(QWidget *parent)
    : QDialog(parent), rgMode(new QGroupBox(QStringLiteral("Выберите режим работы"))),
      rgModeButtons(new QButtonGroup(this)), rbViewOnly(new QRadioButton(QStringLiteral("&Только просмотр"))),
      rbEditing(new QRadioButton(QStringLiteral("&Редактирование"))), lblPassword(new QLabel(QStringLiteral("&Пароль"))),
      edPassword(new QLineEdit), btnOk(new QPushButton(QStringLiteral("&Войти")))
{
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("Вход в программу"));
    addHelpKey(this, 1210, [this] { return db().ProgramDir; });
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    rgMode->setObjectName(QStringLiteral("rgMode"));
    rbViewOnly->setObjectName(QStringLiteral("rbViewOnly"));
    rbEditing->setObjectName(QStringLiteral("rbEditing"));
    // Ids 0 and 1 are what modeIndex returns and what the rest of the form compares with.
    rgModeButtons->addButton(rbViewOnly, 0);
    rgModeButtons->addButton(rbEditing, 1);
    rbViewOnly->setChecked(true);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    // The accessible name is the label text without its mnemonic ampersand.
    edPassword->setAccessibleName(lblPassword->text().remove(QLatin1Char('&')));
    lblPassword->setBuddy(edPassword);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);

    auto *modes = new QHBoxLayout(rgMode); // the two items side by side, as two columns
    modes->addWidget(rbViewOnly);
    modes->addWidget(rbEditing);
    auto *password = new QHBoxLayout;
    password->addWidget(lblPassword);
    password->addWidget(edPassword, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(rgMode);
    layout->addLayout(password);
    layout->addStretch(1);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter | Qt::AlignBottom);

    // Starts in view-only mode: the password row is hidden and the smaller height is used; the
    // width is never below what the layout needs.
    lblPassword->setVisible(false);
    edPassword->setVisible(false);
    setFixedSize(std::max(kWidth, layout->minimumSize().width()), kViewOnlyHeight);

    connect(rgModeButtons, &QButtonGroup::idClicked, this, guarded([this] { rgModeClick(); }));
    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
}

TDBMod &TLoginForm::db() const { return ui::dataModule(m_db); }

int TLoginForm::modeIndex() const { return rgModeButtons->checkedId(); }

TLoginForm::Outcome TLoginForm::ask()
{
    m_outcome = Outcome::Closed;
    exec();
    return m_outcome;
}

void TLoginForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // only the program's own show centres the dialog and sets the focus.
    if (event->spontaneous())
        return;
    // Centres the dialog on its own screen, or on the primary screen when it has none yet.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    // Opened with editing chosen (to leave view-only mode), the password is what is typed first.
    if (modeIndex() == 1)
        edPassword->setFocus();
}

void TLoginForm::keyPressEvent(QKeyEvent *event)
{
    // The dialog has no cancel button: Esc does not end the program, only the close box does.
    if (event->key() == Qt::Key_Escape) {
        // Returning without calling QDialog::keyPressEvent keeps Esc from rejecting the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TLoginForm::rgModeClick()
{
    const bool editing = modeIndex() == 1;
    lblPassword->setVisible(editing);
    edPassword->setVisible(editing);
    // The layout needs more room than the fixed heights when the fonts are large.
    const int wanted = editing ? kEditingHeight : kViewOnlyHeight;
    // Example: if the layout needs 180 pixels in editing mode, the height is 180 and not 164.
    setFixedSize(std::max(kWidth, layout()->minimumSize().width()), std::max(wanted, layout()->minimumSize().height()));
    if (editing)
        edPassword->setFocus();
}

void TLoginForm::btnOkClick()
{
    if (modeIndex() != 1) {
        // Any mode other than editing, including no checked button, logs in view-only with no
        // password check.
        m_outcome = Outcome::ViewOnly;
        accept();
        return;
    }
    if (admin::passwordMatches(db().AccessPassword, edPassword->text())) {
        // Set before the hash is written, so a failure caught below still ends in an editing
        // login.
        m_outcome = Outcome::Editing;
        try {
            admin::hidePlainPassword(db());
        } catch (const Error &e) {
            // The login stands; the password stays as it was and the next editing login tries again.
            qWarning("The password was not replaced by its hash: %s", e.what());
        }
        accept();
        return;
    }
    // A wrong password keeps the dialog open with the typed text in place for another try.
    Dialogs::instance().message(QStringLiteral("Неверный пароль, повторите ввод"), QStringLiteral("Неверный пароль"),
                                Dialogs::Icon::Information);
}
