/*
 * Finds help pages as help/<topic>.html under the program folder and shows them in a non-modal
 * THelpFrm owned by the window that asked. addHelpKey binds F1 to showHelpTopic. showHelpTopic
 * checks the file, finds or creates the one help window under its owner, and calls showPage. Both
 * showHelpTopic and showPage throw Error for a missing page, and guarded turns those throws into
 * the error box. THelpBrowser reports missing link targets the same way and keeps the shown page.
 */
#include "ui/Help.h"

#include "store/Error.h"
#include "ui/ErrorDisplay.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

Error missingPage(const QString &path)
{
    return Error(QStringLiteral("Страница справки «%1» не найдена.\nОжидался файл: %2")
                     .arg(QFileInfo(path).fileName(), QDir::toNativeSeparators(path)));
}

} // namespace

QString helpPagePath(const QString &programDir, int topic)
{
    // programDir is joined as it is, so it must end in a separator: "/opt/p/" and 12 give
    // "/opt/p/help/12.html".
    return programDir + QStringLiteral("help/%1.html").arg(topic);
}

THelpBrowser::THelpBrowser(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(true);
    setOpenExternalLinks(true); // http and mailto links go to the desktop's programs
}

void THelpBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    // A link to a page that is not there leaves the shown page as it is and says which one.
    const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
    if (url.isLocalFile() && !QFileInfo(url.toLocalFile()).isFile()) {
        // The throwing lambda is wrapped and called at once, so the error reaches the error box
        // instead of leaving doSetSource. The early return keeps the current page.
        guarded([&] { throw missingPage(url.toLocalFile()); })();
        return;
    }
    QTextBrowser::doSetSource(url, type);
}

THelpFrm::THelpFrm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HelpFrm"));
    setWindowTitle(QStringLiteral("Справка"));
    setModal(false);
    resize(640, 560);

    tbPage = new THelpBrowser;
    tbPage->setObjectName(QStringLiteral("tbPage"));
    tbPage->setAccessibleName(QStringLiteral("Страница справки"));
    const auto button = [](const char *name, const QString &text) {
        auto *b = new QPushButton(text);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, Enter inside the page presses none of the buttons.
        b->setAutoDefault(false);
        return b;
    };
    btnBack = button("btnBack", QStringLiteral("< &Назад"));
    btnForward = button("btnForward", QStringLiteral("&Вперёд >"));
    btnContents = button("btnContents", QStringLiteral("&Содержание"));
    // Both buttons stay disabled until the browser's history signals connected below enable them.
    btnBack->setEnabled(false);
    btnForward->setEnabled(false);
    connect(btnBack, &QPushButton::clicked, tbPage, &QTextBrowser::backward);
    connect(btnForward, &QPushButton::clicked, tbPage, &QTextBrowser::forward);
    // guarded shows the error box when the contents page is missing, instead of letting the error
    // leave the click handler.
    connect(btnContents, &QPushButton::clicked, this, guarded([this] { showPage(m_contents); }));
    connect(tbPage, &QTextBrowser::backwardAvailable, btnBack, &QWidget::setEnabled);
    connect(tbPage, &QTextBrowser::forwardAvailable, btnForward, &QWidget::setEnabled);
    connect(tbPage, &QTextBrowser::sourceChanged, this, [this] {
        const QString title = tbPage->documentTitle();
        // The window title follows the title of the shown page's document.
        setWindowTitle(title.isEmpty() ? QStringLiteral("Справка") : title);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnBack);
    buttons->addWidget(btnForward);
    buttons->addWidget(btnContents);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(tbPage, 1);
}

void THelpFrm::showPage(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw missingPage(path);
    // The contents page is fixed once, by the first page shown: index.html in that page's folder.
    if (m_contents.isEmpty())
        m_contents = QFileInfo(path).absoluteDir().filePath(QStringLiteral("index.html"));
    // An absolute file URL gives relative links inside the page a base to resolve against.
    tbPage->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

THelpFrm *showHelpTopic(QWidget *from, const QString &programDir, int topic)
{
    const QString path = helpPagePath(programDir, topic);
    if (!QFileInfo(path).isFile())
        throw missingPage(path);
    // The help window belongs to the modal dialog that is open, else to the asking window: a
    // window of its own would be blocked by the dialog and could not even be scrolled.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = from ? from->window() : QApplication::activeWindow();
    // Only a help window directly under this owner is reused, so each window keeps its own and F1
    // brings it back rather than opening another.
    THelpFrm *help = owner ? owner->findChild<THelpFrm *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!help) {
        help = new THelpFrm(owner); // owned by its window
        if (owner)
            help->move(owner->geometry().topLeft() + QPoint(40, 40));
        else
            help->setAttribute(Qt::WA_DeleteOnClose); // no window to own it: it owns itself
    }
    help->showPage(path);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

QAction *addHelpKey(QWidget *window, int topic, std::function<QString()> programDir)
{
    window->setProperty("HelpContext", topic);
    auto *help = new QAction(QStringLiteral("Справка"), window);
    help->setObjectName(QStringLiteral("actHelp"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    help->setShortcutContext(Qt::WindowShortcut);
    // programDir is called only when the key is pressed, so the folder is read then, not when the
    // key is added. guarded shows a missing page in the error box.
    QObject::connect(help, &QAction::triggered, window, guarded([window, topic, programDir = std::move(programDir)] {
        showHelpTopic(window, programDir(), topic);
    }));
    window->addAction(help);
    return help;
}
