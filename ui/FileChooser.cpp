/*
 * Shows a modal dialog that opens one file, listing a folder through images::folderEntries and
 * stat rather than Qt's own directory listing, and keeping only folders and the regular files that
 * match the wildcards of the chosen type. showFolder is the single path that changes the shown
 * folder: it checks access, rebuilds m_entries and the list rows together, and sets the current
 * row, which writes the path box. Enter, double-click, OK, Up and the type box each end in either
 * showFolder or choose. choose records the file, and stores its parent in lastFolder, which every
 * dialog in the process shares, before accepting. Row numbers index m_entries directly, so the two
 * must always be rebuilt together.
 */
#include "ui/FileChooser.h"

#include "store/FileErrors.h"
#include "ui/Dialogs.h"
#include "ui/Help.h"
#include "ui/ScreenFit.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ui {

QStringList filterPatterns(const QString &filter)
{
    // The last '(' and last ')' bound the patterns, so "JPEG (*.jpg *.jpeg)" yields "*.jpg
    // *.jpeg". With no parentheses, or a ')' before the '(', the whole filter is split, so "*.png"
    // gives *.png.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    const QString inside = open >= 0 && close > open ? filter.mid(open + 1, close - open - 1) : filter;
    // An empty filter gives an empty list, which matches no file, so only folders are listed.
    return inside.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QList<ChooserEntry> chooserEntries(const images::SourceFile &folder, const QStringList &patterns)
{
    // wildcardToRegularExpression anchors the pattern to the whole name, and the case-insensitive
    // option lets "*.jpg" match "PHOTO.JPG".
    QList<QRegularExpression> matchers;
    for (const QString &pattern : patterns)
        matchers << QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                       QRegularExpression::CaseInsensitiveOption);
    QList<ChooserEntry> entries;
    for (const images::SourceFile &file : images::folderEntries(folder)) {
        // Only the last component is matched and tested for a leading dot: "/home/u/x.jpg" gives
        // "x.jpg". A name with no slash gives -1 + 1 = 0, which keeps the whole name.
        const QString name = file.name.mid(file.name.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.startsWith(QLatin1Char('.')))
            continue;
        // stat follows symbolic links, so a link to a folder is listed as a folder. An entry that
        // cannot be stat'ed, such as a broken link, is dropped without a message.
        struct stat st = {};
        if (::stat(file.pathOnDisk().constData(), &st) != 0)
            continue;
        // Folders are listed whatever the patterns are; devices, pipes and sockets are never
        // listed.
        if (S_ISDIR(st.st_mode)) {
            entries.append({file, true});
        } else if (S_ISREG(st.st_mode)
                   && std::any_of(matchers.cbegin(), matchers.cend(),
                                  [&name](const QRegularExpression &m) { return m.match(name).hasMatch(); })) {
            entries.append({file, false});
        }
    }
    // Folders sort before files. Within one kind, whole shown names are compared ignoring case.
    // std::sort is not stable, so names that differ only in case may come in either order.
    std::sort(entries.begin(), entries.end(), [](const ChooserEntry &a, const ChooserEntry &b) {
        if (a.folder != b.folder)
            return a.folder;
        return QString::compare(a.file.name, b.file.name, Qt::CaseInsensitive) < 0;
    });
    return entries;
}

} // namespace ui

namespace {

// The folder last chosen from while the program runs: the next dialog opens there.
images::SourceFile &lastFolder()
{
    // Starts with an empty name, which the constructor treats as "no folder yet" and replaces with
    // home.
    static images::SourceFile folder{QString()};
    return folder;
}

// The folder that holds path, in shown text and in bytes alike ("/" for the root's entries).
images::SourceFile parentOf(const images::SourceFile &path)
{
    // The slash is sought separately in the shown name and in the bytes, so each half keeps its
    // own form: "/a/b" gives "/a".
    const qsizetype slash = path.name.lastIndexOf(QLatin1Char('/'));
    const QByteArray bytes = path.pathOnDisk();
    const qsizetype byteSlash = bytes.lastIndexOf('/');
    // A slash at 0 ("/a") or none at all (-1) means the parent is the root.
    if (slash <= 0 || byteSlash <= 0)
        return images::SourceFile(QStringLiteral("/"));
    return images::SourceFile(path.name.left(slash), bytes.left(byteSlash));
}

bool isFolder(const images::SourceFile &path)
{
    struct stat st = {};
    // True only when stat succeeds and, after following links, finds a directory.
    return ::stat(path.pathOnDisk().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

TFileChooser::TFileChooser(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                           int helpTopic, std::function<QString()> programDir)
    : QDialog(parent), lblPath(new QLabel(QStringLiteral("&Путь:"), this)), edPath(new QLineEdit(this)),
      btnUp(new QPushButton(QStringLiteral("В&верх"), this)), lblFiles(new QLabel(QStringLiteral("&Файлы папки:"), this)),
      lvFiles(new QListWidget(this)), lblType(new QLabel(QStringLiteral("&Тип файлов:"), this)),
      cbType(new QComboBox(this)), btnOk(new QPushButton(QStringLiteral("&Открыть"), this)),
      btnCancel(new QPushButton(QStringLiteral("Отмена"), this)), m_folder(QString()), m_chosen(QString())
{
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(caption);
    edPath->setObjectName(QStringLiteral("edPath"));
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setToolTip(QStringLiteral("На уровень вверх (Alt+Вверх, Backspace в списке)"));
    lvFiles->setObjectName(QStringLiteral("lvFiles"));
    lvFiles->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFiles->setUniformItemSizes(true);
    lvFiles->installEventFilter(this);
    cbType->setObjectName(QStringLiteral("cbType"));
    // Each ";;"-separated filter becomes one item, and the first becomes current. Its patterns
    // drive the first showFolder. This happens before the currentIndexChanged connection below, so
    // filling the box cannot call cbTypeChange while m_folder is still empty.
    cbType->addItems(filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    lblPath->setBuddy(edPath);
    lblFiles->setBuddy(lvFiles);
    lblType->setBuddy(cbType);
    // Enter in the path box or on the type opens (or goes to the folder typed); in the list it
    // acts on the current row, see eventFilter.
    for (QPushButton *b : {btnUp, btnOk, btnCancel})
        b->setAutoDefault(false);
    // With every button's autoDefault off, Enter in the path box or the type box presses only OK,
    // which runs btnOkClick.
    btnOk->setDefault(true);

    connect(btnOk, &QPushButton::clicked, this, &TFileChooser::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnUp, &QPushButton::clicked, this, &TFileChooser::btnUpClick);
    connect(lvFiles, &QListWidget::currentRowChanged, this, &TFileChooser::lvFilesCurrentRowChanged);
    // Double-click takes the same route as Enter in the list: enter a folder or choose a file.
    connect(lvFiles, &QListWidget::doubleClicked, this, [this](const QModelIndex &index) { lvFilesActivate(index.row()); });
    connect(cbType, &QComboBox::currentIndexChanged, this, &TFileChooser::cbTypeChange);
    auto *up = new QAction(this);
    up->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    // WindowShortcut lets Alt+Up work from any widget of the dialog, not only the list.
    up->setShortcutContext(Qt::WindowShortcut);
    connect(up, &QAction::triggered, this, &TFileChooser::btnUpClick);
    addAction(up);
    addHelpKey(this, helpTopic, std::move(programDir));

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(lblPath);
    pathRow->addWidget(edPath, 1);
    pathRow->addWidget(btnUp);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(lblType);
    typeRow->addWidget(cbType, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pathRow);
    layout->addWidget(lblFiles);
    layout->addWidget(lvFiles, 1);
    layout->addLayout(typeRow);
    layout->addLayout(buttons);
    setTabOrder(edPath, btnUp);
    setTabOrder(btnUp, lvFiles);
    setTabOrder(lvFiles, cbType);
    setTabOrder(cbType, btnOk);
    setTabOrder(btnOk, btnCancel);

    // Some seventy characters by twenty-five lines of the window's font; a smaller screen
    // gets it fitted.
    const QFontMetrics metrics = fontMetrics();
    // A window of 70 average characters by 25 lines; with 7-pixel characters and 16-pixel lines
    // that is 490 × 400.
    resize(metrics.averageCharWidth() * 70, metrics.height() * 25);
    if (parent)
        ui::centreOver(*this, *parent->window());

    // A dir that is given is resolved through findSourceFile so that its bytes on disk are known.
    // If the result is empty or not a folder, home is used instead.
    images::SourceFile start = !dir.isEmpty() ? images::findSourceFile(dir) : lastFolder();
    if (start.name.isEmpty() || !isFolder(start))
        start = images::SourceFile(QDir::homePath());
    showFolder(start);
    // Focus goes to the list so that Enter and Backspace reach eventFilter at once.
    lvFiles->setFocus();
}

bool TFileChooser::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvFiles && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // KeypadModifier is masked out so that Enter on the numeric keypad counts as plain Enter.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
            // Taken here: the list would also pass Enter on to the dialog's OK.
            lvFilesActivate(lvFiles->currentRow());
            // Returning true consumes the key, so the dialog's default button is not pressed as
            // well.
            return true;
        }
        // Backspace goes up only while the list has focus; in the path box it still edits text.
        if (key->key() == Qt::Key_Backspace && modifiers == Qt::NoModifier) {
            btnUpClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFileChooser::showFolder(const images::SourceFile &folder, const QString &current)
{
    // Both read and search rights are needed to list and stat the entries. errno is read right
    // after the failed access call. On failure only a warning is shown, and the folder and list
    // stay as they were.
    if (::access(folder.pathOnDisk().constData(), R_OK | X_OK) != 0) {
        const QString why = store::fileErrorMessage(folder.name, errno, store::FileAccess::Read);
        Dialogs::instance().message(why, windowTitle(), Dialogs::Icon::Warning);
        return;
    }
    m_folder = folder;
    m_entries = ui::chooserEntries(folder, ui::filterPatterns(cbType->currentText()));
    // The blocker silences currentRowChanged while the list is cleared and refilled. The path box
    // is then written once, by the explicit call below, when m_entries already matches the rows.
    const QSignalBlocker quiet(lvFiles);
    lvFiles->clear();
    int currentRow = 0;
    for (const ui::ChooserEntry &entry : std::as_const(m_entries)) {
        const QString name = entry.file.name.mid(entry.file.name.lastIndexOf(QLatin1Char('/')) + 1);
        auto *item = new QListWidgetItem(style()->standardIcon(entry.folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon),
                                         name, lvFiles);
        item->setData(Qt::AccessibleDescriptionRole, entry.folder ? QStringLiteral("папка") : QStringLiteral("файл"));
        // current is compared with the full shown path. When btnUpClick passes the folder it has
        // just left, that folder becomes the current row.
        if (entry.file.name == current)
            currentRow = lvFiles->count() - 1;
    }
    // An empty list has no current row (-1), so the path box shows the folder itself.
    lvFiles->setCurrentRow(m_entries.isEmpty() ? -1 : currentRow);
    lvFilesCurrentRowChanged(lvFiles->currentRow());
}

void TFileChooser::lvFilesCurrentRowChanged(int row)
{
    // Row -1, or any row outside m_entries, shows the folder's own path.
    edPath->setText(row >= 0 && row < m_entries.size() ? m_entries[row].file.name : m_folder.name);
}

void TFileChooser::lvFilesActivate(int row)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // The entry is copied because showFolder replaces m_entries, which would leave a reference
    // dangling.
    const ui::ChooserEntry entry = m_entries[row];
    if (entry.folder)
        showFolder(entry.file);
    else
        choose(entry.file);
}

void TFileChooser::btnUpClick()
{
    // The root has no parent, so Up does nothing there.
    if (m_folder.name == QLatin1String("/"))
        return;
    showFolder(parentOf(m_folder), m_folder.name);
    lvFiles->setFocus();
}

void TFileChooser::cbTypeChange()
{
    const int row = lvFiles->currentRow();
    // The entry that was current stays selected after refiltering if it still matches; otherwise
    // the first row becomes current.
    showFolder(m_folder, row >= 0 && row < m_entries.size() ? m_entries[row].file.name : QString());
}

void TFileChooser::btnOkClick()
{
    QString text = edPath->text().trimmed();
    if (text.isEmpty())
        return;
    const int row = lvFiles->currentRow();
    // When the text is still the selected row's path, OK acts like Enter on that row: it enters a
    // folder or chooses a file.
    if (row >= 0 && row < m_entries.size() && text == m_entries[row].file.name) {
        lvFilesActivate(row);
        return;
    }
    // "~" and "~/x" are taken from home. Other relative text is joined to the current folder
    // without doubling the root's slash: in "/home/u", "pics" gives "/home/u/pics"; at "/", "etc"
    // gives "/etc".
    if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
        text = QDir::homePath() + text.mid(1);
    else if (!text.startsWith(QLatin1Char('/')))
        text = (m_folder.name == QLatin1String("/") ? QString() : m_folder.name) + QLatin1Char('/') + text;
    // Trailing slashes are dropped but a lone "/" is kept, so "/tmp//" becomes "/tmp".
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const images::SourceFile typed = images::findSourceFile(text);
    if (isFolder(typed)) {
        showFolder(typed);
        lvFiles->setFocus();
        return;
    }
    // F_OK tests only that the path exists, so a file that exists but cannot be read is still
    // chosen.
    if (::access(typed.pathOnDisk().constData(), F_OK) != 0) {
        Dialogs::instance().message(QStringLiteral("Файл «%1» не найден. Проверьте путь.").arg(text), windowTitle(),
                                    Dialogs::Icon::Warning);
        return;
    }
    choose(typed);
}

void TFileChooser::choose(const images::SourceFile &file)
{
    m_chosen = file;
    // The next dialog opened with an empty dir starts in this file's folder.
    lastFolder() = parentOf(file);
    accept();
}
