/*
 * A dialog that imports the image files of a folder as new documents, handing the work to
 * images::RunImport and showing its log lines, progress and time left. The constructor builds and
 * lays out the widgets; btnPreviewClick lists the files and shows how their names parse, importing
 * nothing. btnRunClick disables the inputs through setRunning and gives RunImport callbacks that
 * repaint via processEvents and read m_stopRequested; the inputs come back afterwards, even on an
 * exception. While a run is active, reject and closeEvent turn Esc and the close box into a stop
 * request.
 */
#include "intake/forms/ImportForm.h"

#include "store/DBMod.h"
#include "ui/Dialogs.h"
#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/Shared.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolButton>

#include <climits>

namespace {

// Sets the object name and passes the widget through, so creating, naming and assigning fit in one
// expression.
template <typename W>
W *named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *labelFor(QWidget *buddy, const QString &text, const char *name)
{
    auto *label = named(new QLabel(text), name);
    label->setBuddy(buddy);
    // The buddy's accessible name is the label text with every mnemonic ampersand removed, so
    // screen readers do not read it out.
    buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    return label;
}

QToolButton *ellipsis(const char *name, const QString &accessibleName)
{
    auto *button = named(new QToolButton, name);
    button->setText(QStringLiteral("..."));
    button->setAccessibleName(accessibleName);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

TImportForm::TImportForm(QWidget *parent, TDBMod *db) : QDialog(parent), m_db(db)
{
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("Импорт изображений из папки"));
    // The program directory is given as a lambda, so db() is not called while the dialog is being
    // built.
    addHelpKey(this, kHelpTopic, [this] { return this->db().ProgramDir; });
    resize(640, 520);

    edFolder = named(new QLineEdit, "edFolder");
    lblFolder = labelFor(edFolder, QStringLiteral("&Папка с изображениями"), "lblFolder");
    btnFolder = ellipsis("btnFolder", QStringLiteral("Выбрать папку"));
    chbRecursive = named(new QCheckBox(QStringLiteral("Включая &вложенные папки")), "chbRecursive");
    chbRecursive->setChecked(true);
    edTopics = named(new QLineEdit, "edTopics");
    // Read-only: the text comes only from the topic chooser, together with the codes kept in
    // ImportTopics.
    edTopics->setReadOnly(true);
    lblTopics = labelFor(edTopics, QStringLiteral("Задать всем импортируемым документам &тематику"), "lblTopics");
    btnTopics = ellipsis("btnTopics", QStringLiteral("Выбрать тематику"));
    btnPreview = named(new QPushButton(QStringLiteral("Проверить &имена файлов")), "btnPreview");
    btnPreview->setToolTip(QStringLiteral("Показать, какие фонд, опись, дело, лист и заголовок получит документ из "
                                          "имени каждого файла, ничего не импортируя"));
    tblPreview = named(new QTableWidget(0, 7), "tblPreview");
    tblPreview->setHorizontalHeaderLabels({QStringLiteral("Файл"), QStringLiteral("Фонд"), QStringLiteral("Опись"),
                                           QStringLiteral("Дело"), QStringLiteral("Лист"), QStringLiteral("Заголовок"),
                                           QStringLiteral("Замечание")});
    tblPreview->setAccessibleName(QStringLiteral("Разбор имён файлов"));
    tblPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblPreview->verticalHeader()->setVisible(false);
    tblPreview->horizontalHeader()->setStretchLastSection(true);
    tblPreview->hide();
    pbProgress = named(new QProgressBar, "pbProgress");
    // A range of 0..1 at value 0 shows an empty bar until the file count is known.
    pbProgress->setRange(0, 1);
    pbProgress->setValue(0);
    lblProgress = labelFor(pbProgress, QStringLiteral("Ход выполнения"), "lblProgress");
    lblTimeLeft = named(new QLabel(QStringLiteral("Осталось времени: ")), "lblTimeLeft");
    lblTime = named(new QLabel, "lblTime");
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTimeLeft->hide();
    lblTime->hide();
    mLog = named(new QPlainTextEdit, "mLog");
    mLog->setReadOnly(true);
    mLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mLog->setAccessibleName(QStringLiteral("Журнал импорта"));
    btnRun = named(new QPushButton(QStringLiteral("&Начать импорт")), "btnRun");
    btnStop = named(new QPushButton(QStringLiteral("&Остановить")), "btnStop");
    btnStop->setToolTip(QStringLiteral("Остановить импорт после текущего файла"));
    btnStop->hide();

    auto *grid = new QGridLayout(this);
    grid->addWidget(lblFolder, 0, 0, 1, 2);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btnFolder);
    grid->addLayout(folderRow, 1, 0, 1, 2);
    grid->addWidget(chbRecursive, 2, 0, 1, 2);
    grid->addWidget(lblTopics, 3, 0, 1, 2);
    auto *topicsRow = new QHBoxLayout;
    topicsRow->addWidget(edTopics, 1);
    topicsRow->addWidget(btnTopics);
    grid->addLayout(topicsRow, 4, 0, 1, 2);
    grid->addWidget(tblPreview, 5, 0, 1, 2);
    grid->addWidget(lblProgress, 6, 0, 1, 2);
    grid->addWidget(pbProgress, 7, 0, 1, 2);
    grid->addWidget(lblTimeLeft, 8, 0);
    grid->addWidget(lblTime, 8, 1);
    grid->addWidget(mLog, 9, 0, 1, 2);
    grid->setRowStretch(5, 1);
    grid->setRowStretch(9, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnPreview);
    buttons->addStretch(1);
    buttons->addWidget(btnStop);
    buttons->addWidget(btnRun);
    grid->addLayout(buttons, 10, 0, 1, 2);

    connect(btnFolder, &QToolButton::clicked, this, guarded([this] { edFolderButtonClick(); }));
    connect(btnTopics, &QToolButton::clicked, this, guarded([this] { edTopicsButtonClick(); }));
    connect(btnPreview, &QPushButton::clicked, this, guarded([this] { btnPreviewClick(); }));
    connect(btnRun, &QPushButton::clicked, this, guarded([this] { btnRunClick(); }));
    connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
}

TDBMod &TImportForm::db() const { return ui::dataModule(m_db); }

void TImportForm::edFolderButtonClick()
{
    const QString folder = Dialogs::instance().folder(
        this, QStringLiteral("Выберите папку, фотографии из которой желаете занести в базу данных"), edFolder->text());
    // An empty result means the folder choice was cancelled, and the field keeps its old text.
    if (!folder.isEmpty())
        edFolder->setText(QDir::toNativeSeparators(folder));
}

void TImportForm::edTopicsButtonClick()
{
    if (!chooseTopics)
        return;
    const std::optional<card::TopicChoice> choice = chooseTopics(db());
    if (!choice)
        return;
    edTopics->setText(choice->names);
    // The names are only shown; the codes are what every imported document gets.
    ImportTopics = choice->codes;
}

QString TImportForm::checkedFolder()
{
    QString folder = edFolder->text();
    // An empty problem text means the folder can be used.
    const QString problem = images::CheckImportFolder(folder);
    if (!problem.isEmpty()) {
        Dialogs::instance().message(problem, QStringLiteral("Внимание"), Dialogs::Icon::Information);
        return {};
    }
    return folder;
}

void TImportForm::btnPreviewClick()
{
    const QString folder = checkedFolder();
    if (folder.isEmpty())
        return;
    QList<images::SourceFile> files;
    ListImageFiles(folder, files, chbRecursive->isChecked());
    const std::vector<images::NamePreview> rows = images::PreviewFileNames(files);
    // Emptying the table first drops the items of the previous check before the new rows are made.
    tblPreview->setRowCount(0);
    // The row count is an int, so a list longer than INT_MAX is shown only up to that many rows.
    tblPreview->setRowCount(int(std::min<size_t>(rows.size(), INT_MAX)));
    const QDir base(folder);
    for (int r = 0; r < tblPreview->rowCount(); ++r) {
        const images::NamePreview &row = rows[size_t(r)];
        // A file whose name did not parse shows only its path and the problem; its other cells
        // stay empty.
        const bool ok = row.problem.isEmpty();
        // Paths are shown relative to the chosen folder, e.g. sub/a.jpg rather than the full path.
        const QStringList cells = {base.relativeFilePath(row.file),
                                   ok ? row.parsed.fnum : QString(),
                                   ok ? row.parsed.onum : QString(),
                                   ok ? row.parsed.dnum : QString(),
                                   ok ? QString::number(row.parsed.list) : QString(),
                                   ok ? row.parsed.caption : QString(),
                                   row.problem};
        for (int c = 0; c < cells.size(); ++c)
            tblPreview->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    tblPreview->resizeColumnsToContents();
    tblPreview->show();
}

void TImportForm::setRunning(bool running)
{
    m_running = running;
    // Every input that could change the run or start another one is disabled; btnStop is shown
    // only while running.
    for (QWidget *input : std::initializer_list<QWidget *>{edFolder, btnFolder, chbRecursive, btnTopics, btnPreview, btnRun})
        input->setEnabled(!running);
    btnStop->setVisible(running);
    btnStop->setEnabled(running);
    lblTimeLeft->setVisible(running);
    lblTime->setVisible(running);
    // The main window learns of both the start and the end of each run.
    if (onRunning)
        onRunning(running);
}

void TImportForm::btnRunClick()
{
    // Guards against re-entry: the progress callbacks run processEvents, and btnRunClick is also
    // public, so a second call could arrive mid-run.
    if (m_running)
        return;
    mLog->clear();
    const QString folder = checkedFolder();
    if (folder.isEmpty())
        return;
    m_stopRequested = false;
    lblTime->clear();
    setRunning(true);
    // If RunImport throws, the guard still re-enables the inputs as the exception leaves.
    auto done = qScopeGuard([this] { setRunning(false); });

    images::ImportProgress progress;
    progress.log = [this](const QString &line) {
        mLog->appendPlainText(line);
        // Scrolled to the end so the newest line stays visible.
        mLog->verticalScrollBar()->setValue(mLog->verticalScrollBar()->maximum());
    };
    progress.listed = [this](qsizetype count) {
        // The count is clamped to at least 1: an empty folder gives 0..1 rather than 0..0, which
        // QProgressBar would show as a busy indicator; counts above INT_MAX are capped.
        pbProgress->setRange(0, int(std::clamp<qsizetype>(count, 1, INT_MAX)));
        pbProgress->setValue(0);
        // Processing events here repaints the dialog and lets a click on Остановить set
        // m_stopRequested during the run.
        QApplication::processEvents();
    };
    progress.advanced = [this](qsizetype doneCount, const QString &timeLeft) {
        // Clamped so that a count beyond a capped maximum cannot exceed the bar.
        pbProgress->setValue(int(std::min<qsizetype>(doneCount, pbProgress->maximum())));
        if (!timeLeft.isEmpty())
            lblTime->setText(timeLeft);
        QApplication::processEvents();
    };
    // Reads the flag set by btnStopClick, reject and closeEvent.
    progress.stopRequested = [this] { return m_stopRequested; };
    const images::ImportResult result = images::RunImport(db(), folder, chbRecursive->isChecked(), ImportTopics, progress);
    // Every file was dealt with: the bar stands at its end (an empty folder's too); after a stop
    // it shows how far the run came.
    if (!result.stopped)
        pbProgress->setValue(pbProgress->maximum());
    // The guard is dismissed and the inputs re-enabled before onFinished, so the callback sees an
    // idle dialog.
    done.dismiss();
    setRunning(false);
    if (onFinished)
        onFinished(result);
}

void TImportForm::btnStopClick()
{
    // Outside a run a stop request is ignored, so it cannot carry over into the next run;
    // btnRunClick also resets the flag.
    if (m_running)
        m_stopRequested = true;
}

void TImportForm::reject()
{
    // Esc while running asks for a stop instead of closing; the dialog stays open until the run
    // returns.
    if (m_running) {
        btnStopClick();
        return;
    }
    QDialog::reject();
}

void TImportForm::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        btnStopClick();
        // The close is refused while running; the user can close again once the run has ended.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
