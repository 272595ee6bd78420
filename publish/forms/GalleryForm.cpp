/*
 * Builds a three-page dialog that collects an exhibition's title, folder, image sizes and layout,
 * and runs the exhibition from it. PageIndex selects the visible page: UpdatePages shows it and
 * sets the buttons, and btnNextClick advances until the last page, where it checks the folder and
 * accepts. Editing the title rewrites the folder field under BaseFolder. After the dialog is
 * accepted, RunExhibitionWizard reads params(), writes the exhibition under a progress window, and
 * reports what was made, offering to open the first page.
 */
#include "publish/forms/GalleryForm.h"

#include "publish/forms/ReportActions.h"
#include "store/Dataset.h"
#include "store/DBMod.h"
#include "ui/Dialogs.h"
#include "ui/Help.h"
#include "ui/ProgressFrm.h"
#include "ui/Shared.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

QLabel *textLabel(const QString &text, QWidget *parent)
{
    // Wrapping lets the long explanations fit the page width instead of widening the fixed-size
    // window.
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

QSpinBox *spinEdit(const char *name, int value, int minimum, int maximum, int step, QWidget *parent)
{
    auto *edit = new QSpinBox(parent);
    edit->setObjectName(QLatin1String(name));
    // The range is set before the value, so values such as 650 are not clamped by a spin box's
    // default range of 0 to 99.
    edit->setRange(minimum, maximum);
    edit->setSingleStep(step);
    edit->setValue(value);
    return edit;
}

} // namespace

TGalleryForm::TGalleryForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("GalleryForm"));
    setWindowTitle(QStringLiteral("Подготовка выставки"));

    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    // The picture strip sits on the left, with a stretch below so it stays at the top.
    auto *side = new QVBoxLayout(Panel4);
    side->setContentsMargins(0, 0, 0, 0);
    Image1 = createPicture();
    side->addWidget(Image1);
    side->addStretch();

    pnHolder = new QWidget(this);
    pnHolder->setObjectName(QStringLiteral("pnHolder"));
    auto *pages = new QVBoxLayout(pnHolder);
    pages->setContentsMargins(0, 0, 0, 0);
    Panel1 = createTitlePage();
    Panel2 = createSizesPage();
    Panel3 = createLayoutPage();
    // All three pages share one layout, and UpdatePages hides all but the current one.
    for (QWidget *page : {Panel1, Panel2, Panel3})
        pages->addWidget(page);

    btnPrev = new QPushButton(QStringLiteral("< На&зад"), this);
    btnPrev->setObjectName(QStringLiteral("btnPrev"));
    btnNext = new QPushButton(QStringLiteral("&Далее >"), this);
    btnNext->setObjectName(QStringLiteral("btnNext"));
    // Next is the default button, so Enter advances or creates. Back and Close are kept from
    // becoming default when they take focus.
    btnNext->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Закрыть"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnPrev->setAutoDefault(false);
    btnCancel->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(Panel4);
    top->addWidget(pnHolder, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPrev);
    buttons->addWidget(btnNext);
    buttons->addSpacing(12);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(buttons);

    // These connections need edTitle and btnBrowse, which createTitlePage made above. Connecting
    // earlier would use unset pointers.
    connect(edTitle, &QLineEdit::textChanged, this, [this] { edTitleChange(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    // Closing rejects the dialog, and RunExhibitionWizard then does nothing.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The window keeps one size through its pages: 452×314, or what the largest page needs in
    // the window's font, so that large text cuts nothing.
    QSize page;
    // Width and height are maximised separately, so they may come from two different pages.
    for (QWidget *p : {Panel1, Panel2, Panel3})
        page = page.expandedTo(p->minimumSizeHint());
    const QMargins m = main->contentsMargins();
    const QSize buttonRow = buttons->minimumSize();
    // Width is the margins, the 94-pixel picture, the layout spacing and the widest page. Height
    // is the taller of picture and page, plus spacing, the button row and margins. expandedTo
    // keeps the result at least the dialog's current size.
    const QSize least = size().expandedTo(
        {m.left() + Image1->width() + top->spacing() + page.width() + m.right(),
         m.top() + std::max(Image1->height(), page.height()) + main->spacing() + buttonRow.height() + m.bottom()});
    setFixedSize(least);

    // FormCreate
    BaseFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    PageIndex = 0;
    // Shows page 0 and sets the buttons' state and captions before the dialog appears.
    UpdatePages();
}

QWidget *TGalleryForm::createTitlePage()
{
    auto *page = new QWidget(pnHolder);
    page->setObjectName(QStringLiteral("Panel1"));
    edTitle = new QLineEdit(page);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    edFolder = new QLineEdit(page);
    edFolder->setObjectName(QStringLiteral("edFolder"));
    btnBrowse = new QPushButton(QStringLiteral("&Обзор ..."), page);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);

    auto *titleLabel = new QLabel(QStringLiteral("&Название выставки"), page);
    titleLabel->setBuddy(edTitle);
    auto *folderLabel = new QLabel(QStringLiteral("&Папка для создания выставки"), page);
    folderLabel->setBuddy(edFolder);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(edFolder, 1);
    folderRow->addWidget(btnBrowse);

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(textLabel(QStringLiteral("Название выставки будет выведено в заголовке страницы. Также Вы можете "
                                          "вставить название в любое место страницы с помощью подстановки {title} в "
                                          "шаблоне выставки."),
                           page));
    l->addWidget(titleLabel);
    l->addWidget(edTitle);
    l->addWidget(textLabel(QStringLiteral("Пожалуйста, укажите название выставки и папку, в которой будет создана "
                                          "выставка. Вы можете создать или выбрать папку с помощью кнопки «Обзор ...»"),
                           page));
    l->addWidget(folderLabel);
    l->addLayout(folderRow);
    l->addStretch();
    return page;
}

QWidget *TGalleryForm::createSizesPage()
{
    auto *page = new QWidget(pnHolder);
    page->setObjectName(QStringLiteral("Panel2"));
    const int maxSide = ExhibitionParams::kMaxSide;
    // Image defaults are 650×600 in steps of 10; thumbnail defaults are 200×180 in steps of 5. All
    // sides are capped by ExhibitionParams::kMaxSide.
    edWidth = spinEdit("edWidth", 650, 1, maxSide, 10, page);
    edHeight = spinEdit("edHeight", 600, 1, maxSide, 10, page);
    edTnWidth = spinEdit("edTnWidth", 200, 1, maxSide, 5, page);
    edTnHeight = spinEdit("edTnHeight", 180, 1, maxSide, 5, page);

    // The two groups' fields have letters of their own: Alt+Ш and Alt+В, Alt+И and Alt+Ы.
    const auto group = [page](const QString &title, QSpinBox *width, const QString &widthLabel, QSpinBox *height,
                              const QString &heightLabel) {
        auto *box = new QGroupBox(title, page);
        auto *form = new QFormLayout(box);
        // addRow with a text makes a label whose buddy is the spin box, so the label's Alt letter
        // focuses that field.
        form->addRow(widthLabel, width);
        form->addRow(heightLabel, height);
        return box;
    };
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(textLabel(QStringLiteral("Фотографии для выставки подготавливаются в двух размерах: миниатюрном — для "
                                          "предварительного просмотра их в общем списке фотографий, и большом для "
                                          "просмотра каждой фотографии в отдельности"),
                           page));
    auto *groups = new QHBoxLayout;
    groups->addWidget(group(QStringLiteral("Размеры фотографий"), edWidth, QStringLiteral("&Ширина"), edHeight,
                            QStringLiteral("&Высота")));
    groups->addWidget(group(QStringLiteral("Размеры миниатюр"), edTnWidth, QStringLiteral("Ш&ирина"), edTnHeight,
                            QStringLiteral("В&ысота")));
    l->addLayout(groups);
    l->addStretch();
    return page;
}

QWidget *TGalleryForm::createLayoutPage()
{
    auto *page = new QWidget(pnHolder);
    page->setObjectName(QStringLiteral("Panel3"));
    // Defaults to 4 per row and 5 rows per page, each capped by ExhibitionParams.
    edPerRow = spinEdit("edPerRow", 4, 1, ExhibitionParams::kMaxPerRow, 1, page);
    edRowsPerPage = spinEdit("edRowsPerPage", 5, 1, ExhibitionParams::kMaxRowsPerPage, 1, page);
    chbSingle = new QCheckBox(QStringLiteral("Отдельная страница для &каждого фотодокумента"), page);
    chbSingle->setObjectName(QStringLiteral("chbSingle"));
    // A separate page for each document is on by default.
    chbSingle->setChecked(true);

    auto *box = new QGroupBox(QStringLiteral("Разметка"), page);
    auto *form = new QFormLayout(box);
    form->addRow(QStringLiteral("Количество фотографий в &ряд"), edPerRow);
    form->addRow(QStringLiteral("Количество р&ядов на страницу"), edRowsPerPage);

    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(textLabel(QStringLiteral("Фотографии на выставке будет представлены рядами по несколько фотографий в "
                                          "ряд. Вы можете указать количество выводимых в ряд фотографий, а также "
                                          "максимально количесто рядов на одну страницу"),
                           page));
    l->addWidget(box);
    l->addWidget(textLabel(QStringLiteral("Укажите, нужно ли создавать отдельную страницу для каждого фотодокумента."), page));
    l->addWidget(chbSingle);
    l->addStretch();
    return page;
}

// The decorative strip: a few mounted prints on a warm ground.
QLabel *TGalleryForm::createPicture()
{
    QPixmap strip(94, 262);
    QPainter p(&strip);
    QLinearGradient ground(0, 0, 0, 262);
    ground.setColorAt(0, QColor(0x7a, 0x3b, 0x12));
    ground.setColorAt(1, QColor(0x2e, 0x1c, 0x10));
    // The gradient covers the whole pixmap before the prints are drawn, so none of its
    // uninitialised content shows.
    p.fillRect(strip.rect(), ground);
    const QColor prints[] = {QColor(0xd9, 0xc8, 0xa9), QColor(0xb8, 0xa4, 0x86), QColor(0xe6, 0xdc, 0xc8)};
    for (int i = 0; i < 3; ++i) {
        // Frames alternate between x = 14 and x = 20 and stand at y = 22, 100 and 178. The lowest
        // ends at 240, inside the 262-pixel strip.
        const QRect frame(14 + (i % 2) * 6, 22 + i * 78, 60, 62);
        // A translucent shadow offset by (2, 3), then the white mount over it.
        p.fillRect(frame.adjusted(2, 3, 2, 3), QColor(0, 0, 0, 90));
        p.fillRect(frame, QColor(0xfa, 0xf6, 0xee));
        // The print is inset 5 pixels, with 14 at the bottom, leaving a mount margin below it.
        p.fillRect(frame.adjusted(5, 5, -5, -14), prints[i]);
    }
    // The painter is ended before the pixmap is handed to the label.
    p.end();
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("Image1"));
    label->setPixmap(strip);
    label->setFixedSize(94, 262);
    return label;
}

void TGalleryForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only shows started by the program, such as exec, reset the fields. Spontaneous ones, which
    // come from the window system, keep what the user typed.
    if (!event->spontaneous())
        FormShow();
}

void TGalleryForm::FormShow()
{
    edTitle->setText(QStringLiteral("Новая выставка"));
    edTitleChange(); // the folder follows even when the title was already this text
}

void TGalleryForm::edTitleChange()
{
    // Every title edit rewrites the folder field, replacing a folder picked with Browse.
    edFolder->setText(QDir::toNativeSeparators(BaseFolder + QLatin1Char('/') + edTitle->text()));
}

void TGalleryForm::btnBrowseClick()
{
    const QString folder = Dialogs::instance().folder(this, QStringLiteral("Выберите папку для выставки"), edFolder->text());
    // An empty result leaves the field as it was.
    if (!folder.isEmpty())
        edFolder->setText(QDir::toNativeSeparators(folder));
}

void TGalleryForm::btnNextClick()
{
    // Page 2 is the last, where Next reads "Создать" and finishes the wizard.
    if (PageIndex == 2) {
        if (edFolder->text().trimmed().isEmpty()) {
            Dialogs::instance().message(QStringLiteral("Укажите папку для создания выставки."), windowTitle(),
                                        Dialogs::Icon::Warning);
            return;
        }
        // A folder typed without its beginning is made in the home folder: said, with the whole
        // path, before anything is written.
        const QString typed = QDir::cleanPath(QDir::fromNativeSeparators(edFolder->text().trimmed()));
        const QString folder = publish::resolveExhibitionFolder(typed);
        if (folder != typed) {
            edFolder->setText(QDir::toNativeSeparators(folder));
            if (!Dialogs::instance().confirm(QStringLiteral("Выставка будет создана в папке\n%1\n\nСоздать её там?")
                                                 .arg(QDir::toNativeSeparators(folder)),
                                             windowTitle())) {
                // Declining returns the user to the first page with the folder field focused. The
                // field already holds the resolved path.
                PageIndex = 0;
                UpdatePages();
                edFolder->setFocus();
                return;
            }
        }
        // exec then returns Accepted, which RunExhibitionWizard waits for.
        accept();
        return;
    }
    ++PageIndex;
    UpdatePages();
}

void TGalleryForm::btnPrevClick()
{
    // No bound is checked here. Back is disabled on the first page by UpdatePages.
    --PageIndex;
    UpdatePages();
}

void TGalleryForm::UpdatePages()
{
    btnPrev->setEnabled(PageIndex != 0);
    btnNext->setEnabled(PageIndex < 3);
    QWidget *const pages[] = {Panel1, Panel2, Panel3};
    for (int i = 0; i < 3; ++i)
        pages[i]->setVisible(i == PageIndex);
    btnNext->setText(PageIndex == 2 ? QStringLiteral("&Создать") : QStringLiteral("&Далее >"));
}

ExhibitionParams TGalleryForm::params() const
{
    ExhibitionParams p;
    p.title = edTitle->text();
    // The folder is resolved by the same resolveExhibitionFolder that btnNextClick used, here from
    // the field as it stands, without trimming.
    p.folder = publish::resolveExhibitionFolder(edFolder->text());
    p.imageWidth = edWidth->value();
    p.imageHeight = edHeight->value();
    p.thumbWidth = edTnWidth->value();
    p.thumbHeight = edTnHeight->value();
    p.perRow = edPerRow->value();
    p.rowsPerPage = edRowsPerPage->value();
    p.single = chbSingle->isChecked();
    return p;
}

namespace publish {

QString exhibitionDoneMessage(const QString &folder, const ExhibitionReport &made)
{
    // The folder is shown with native separators, followed by the counts of documents and pages
    // made.
    QString text = QStringLiteral("Выставка создана в папке\n%1\nДокументов: %2, страниц: %3.")
                       .arg(QDir::toNativeSeparators(folder))
                       .arg(made.documents)
                       .arg(made.pages);
    if (!made.withoutImage.isEmpty()) {
        // At most ten names are listed. For 13 documents without an image, ten are named, then " и
        // ещё 3".
        constexpr int kNamed = 10;
        text += QStringLiteral("\nНе вошли, потому что у них нет изображения: ")
                + QStringList(made.withoutImage.mid(0, kNamed)).join(QStringLiteral("; "));
        if (made.withoutImage.size() > kNamed)
            text += QStringLiteral(" и ещё %1").arg(made.withoutImage.size() - kNamed);
        text += QLatin1Char('.');
    }
    return text;
}

void RunExhibitionWizard(QWidget *parent, TDBMod &db, const store::Dataset &docs)
{
    TGalleryForm wizard(parent);
    // The lambda reads ProgramDir only when help is asked for, through the captured database.
    addHelpKey(&wizard, 1160, [&db] { return db.ProgramDir; });
    if (wizard.exec() != QDialog::Accepted)
        return;
    // The parameters are read after exec returns. The dialog is still alive, and its windowTitle
    // is used again below.
    const ExhibitionParams params = wizard.params();
    ExhibitionReport made;
    // The pages are written here, between the documents the window repaints: the catalogue's
    // connection belongs to this thread.
    TProgressFrm progress(db.ProgramDir, parent);
    // runInSlices returns false when the run was stopped. That case only gets the stopped message
    // and opens nothing.
    if (!progress.runInSlices(QStringLiteral("Создание выставки"),
                              QStringLiteral("Пожалуйста дождитесь завершения процесса создания выставки"),
                              [&](store::JobControl &job) { GenerateExhibition(db, docs, params, &made, &job); })) {
        Dialogs::instance().message(QStringLiteral("Создание выставки остановлено. Начатые страницы и изображения удалены."),
                                    QStringLiteral("Создание выставки"), Dialogs::Icon::Information);
        return;
    }
    const QString question = exhibitionDoneMessage(params.folder, made);
    // Without pages (an open dataset without rows) there is nothing to open.
    if (made.pages == 0) {
        Dialogs::instance().message(question, wizard.windowTitle(), Dialogs::Icon::Information);
        return;
    }
    if (Dialogs::instance().confirm(question + QStringLiteral("\n\nОткрыть выставку в браузере?"), wizard.windowTitle(),
                                    Dialogs::Icon::Information))
        openFile(params.folder + QLatin1Char('/') + pageFileName(1, made.pages));
}

} // namespace publish
