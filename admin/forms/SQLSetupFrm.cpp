/*
 * Collects host, user, password and database name for the data module's MyServer connection. It
 * then connects to an existing whole catalogue, or creates the catalogue from the schema script
 * and connects to it. takeServerParams is the common first step: it closes the connection and sets
 * the typed server fields with no database, so the server's database list can be read. FormShow
 * fills the fields from the current parameters on each show, and cbDatabaseEnter refreshes the
 * drop-down list when focus enters it. The dialog accepts only after a successful connect to the
 * named database, and setDataModule must be called before it is shown.
 */
#include "admin/forms/SQLSetupFrm.h"

#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "store/Catalogue.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kConnectionError =
    QStringLiteral("Не удается подключиться к базе данных, проверьте запущен ли сервер, а также его параметры, "
                   "указанные здесь");
const QString kConnectionCaption = QStringLiteral("Ошибка соединения");

} // namespace

TSQLSetupFrm::TSQLSetupFrm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                          | Qt::WindowCloseButtonHint),
      edHost(new QLineEdit(this)), edUser(new QLineEdit(this)), edPass(new QLineEdit(this)),
      cbDatabase(new QComboBox(this)), btnOk(new QPushButton(QStringLiteral("ОК"), this))
{
    setObjectName(QStringLiteral("SQLSetupFrm"));
    setWindowTitle(QStringLiteral("Настройте параметры MySQL"));
    edHost->setObjectName(QStringLiteral("edHost"));
    edUser->setObjectName(QStringLiteral("edUser"));
    edPass->setObjectName(QStringLiteral("edPass"));
    cbDatabase->setObjectName(QStringLiteral("cbDatabase"));
    btnOk->setObjectName(QStringLiteral("btnOk"));

    edHost->setText(QStringLiteral("localhost"));
    edUser->setText(QStringLiteral("root"));
    edUser->setToolTip(QStringLiteral("Пользователь с правами доступа к нужной базе данных"));
    cbDatabase->setEditable(true);
    // A prompt added as a list entry; it goes away when cbDatabaseEnter replaces the list after a
    // successful read.
    cbDatabase->addItem(QStringLiteral("введите название базы данных"));
    cbDatabase->setToolTip(QStringLiteral("Укажите название базы данных (если не существует, то будет создана)"));
    // The event filter turns the box's focus-in into cbDatabaseEnter.
    cbDatabase->installEventFilter(this);
    btnOk->setDefault(true);

    auto *form = new QFormLayout;
    auto addRow = [&](const QString &text, QWidget *field) {
        auto *label = new QLabel(text, this);
        label->setBuddy(field);
        field->setAccessibleName(text);
        form->addRow(label, field);
    };
    addRow(QStringLiteral("Сервер"), edHost);
    addRow(QStringLiteral("Пользователь"), edUser);
    addRow(QStringLiteral("Пароль"), edPass);
    addRow(QStringLiteral("База данных"), cbDatabase);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    // The dialog keeps the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, guarded([this] { btnOkClick(); }));
}

void TSQLSetupFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs on every show event, spontaneous or not, and puts the fields back to the connection's
    // current parameters.
    FormShow();
}

bool TSQLSetupFrm::eventFilter(QObject *watched, QEvent *event)
{
    // Entering the box, not the focus coming back after a message box or the box's own list.
    if (watched == cbDatabase && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            guarded([this] { cbDatabaseEnter(); })();
    }
    // The event is still passed on, so the box takes its focus as usual.
    return QDialog::eventFilter(watched, event);
}

void TSQLSetupFrm::FormShow()
{
    const store::ConnectionParams &p = m_db->MyServer.params();
    edHost->setText(store::hostText(p));
    edUser->setText(p.user);
    edPass->setText(p.password);
    cbDatabase->setEditText(p.database);
}

void TSQLSetupFrm::takeServerParams()
{
    store::ConnectionParams p = m_db->MyServer.params();
    store::applyHostText(p, edHost->text());
    p.user = edUser->text();
    p.password = edPass->text();
    // The database is cleared so that a later connect reaches the server alone; btnOkClick sets
    // the name again afterwards.
    p.database.clear();
    m_db->MyServer.close();
    m_db->MyServer.setParams(p);
}

void TSQLSetupFrm::cbDatabaseEnter()
{
    // The typed text is saved first and put back after the list is replaced.
    const QString typed = cbDatabase->currentText();
    takeServerParams();
    QStringList names;
    try {
        names = m_db->MyServer.databaseNames();
    } catch (const DbError &) {
        Dialogs::instance().message(kConnectionError, kConnectionCaption, Dialogs::Icon::Warning);
        return;
    }
    cbDatabase->clear();
    cbDatabase->addItems(names);
    cbDatabase->setEditText(typed);
}

void TSQLSetupFrm::btnOkClick()
{
    const QString name = cbDatabase->currentText();
    if (name.isEmpty()) {
        Dialogs::instance().message(QStringLiteral("Необходимо указать название базы данных"),
                                    QStringLiteral("Внимание"));
        return;
    }

    takeServerParams();
    bool exists = false;
    try {
        m_db->MyServer.connect(); // the server alone, to look at its databases
        const QStringList names = m_db->MyServer.databaseNames();
        // The name is matched the way the server compares database names, so an existing catalogue
        // that differs only in case is not created again.
        exists = m_db->MyServer.namesIgnoreCase() ? names.contains(name, Qt::CaseInsensitive)
                                                 : names.contains(name, Qt::CaseSensitive);
    } catch (const DbError &) {
        m_db->MyServer.close();
        Dialogs::instance().message(kConnectionError, kConnectionCaption, Dialogs::Icon::Warning);
        return;
    }

    store::ConnectionParams p = m_db->MyServer.params();
    p.database = name;
    m_db->MyServer.setParams(p);
    // Example: an existing name with all its tables connects and accepts. An existing name that
    // lacks tables goes on below with that connection open. A new name goes on below with only the
    // server connected.
    if (exists) {
        if (!connectToCatalogue())
            return;
        // A whole catalogue only connects; one that lacks tables gets them below, a database of
        // another kind is refused there.
        if (store::missingCatalogueTables(m_db->MyServer).isEmpty()) {
            accept();
            return;
        }
    }

    // Checked before anything is created; the connection is closed so that a missing script leaves
    // nothing open.
    if (!QFile::exists(m_db->schemaPath())) {
        m_db->MyServer.close();
        Dialogs::instance().message(QStringLiteral("Не найден файл install_db.sql. Попробуйте переустановить программу"),
                                    QStringLiteral("Ошибка: не найден файл"), Dialogs::Icon::Error);
        return;
    }
    try {
        // With no open connection, this connects to the server alone with the database cleared,
        // then puts the name back in the parameters for the connect below.
        if (!m_db->MyServer.isConnected()) {
            p.database.clear();
            m_db->MyServer.setParams(p);
            m_db->MyServer.connect();
            p.database = name;
            m_db->MyServer.setParams(p);
        }
        store::createCatalogue(m_db->MyServer, name, m_db->schemaPath());
    } catch (...) {
        m_db->MyServer.close();
        throw;
    }
    // Reconnects with the database named; the dialog is accepted only when this succeeds.
    if (connectToCatalogue())
        accept();
}

bool TSQLSetupFrm::connectToCatalogue()
{
    try {
        m_db->MyServer.connect();
        return true;
    } catch (const DbError &) {
        Dialogs::instance().message(kConnectionError, kConnectionCaption, Dialogs::Icon::Warning);
        return false;
    }
}
