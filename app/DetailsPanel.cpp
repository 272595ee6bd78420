#include "app/DetailsPanel.h"

#include "app/MainFrm.h"
#include "images/ImageStore.h"
#include "images/Thumbnail.h"
#include "store/DBMod.h"
#include "ui/ErrorDisplay.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

DetailsPanel::DetailsPanel(TMainFrm &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("DetailsPanel"));
    createDetailsPanel();
}

TDBMod &DetailsPanel::db() const { return m_form.db(); }

void DetailsPanel::createDetailsPanel()
{
    TMainFrm &f = m_form;
    f.pnDetails = new QWidget;
    f.pnDetails->setObjectName(QStringLiteral("pnDetails"));
    auto *panelLayout = new QVBoxLayout(f.pnDetails);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    f.Splitter2 = new QSplitter(Qt::Horizontal);
    f.Splitter2->setObjectName(QStringLiteral("Splitter2"));
    f.Splitter2->setChildrenCollapsible(false);
    panelLayout->addWidget(f.Splitter2);

    f.gbDetails = new QGroupBox(QStringLiteral("Подробнее"));
    f.gbDetails->setObjectName(QStringLiteral("gbDetails"));
    new QGridLayout(f.gbDetails); // filled by arrangeDetailFields for the layout chosen
    const auto field = [&f](const char *name, QWidget *editor, const QString &label) {
        editor->setObjectName(QLatin1String(name));
        auto *l = new QLabel(label, f.gbDetails);
        l->setBuddy(editor);
        editor->setAccessibleName(QString(label).remove(u'&'));
    };
    f.edAuthor = new QLineEdit;
    f.edAuthor->setReadOnly(true);
    field("edAuthor", f.edAuthor, QStringLiteral("&Автор"));
    f.edLocation = new QLineEdit;
    f.edLocation->setReadOnly(true);
    field("edLocation", f.edLocation, QStringLiteral("&Место"));
    f.edAnnotation = new QPlainTextEdit;
    f.edAnnotation->setReadOnly(true);
    f.edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    f.edAnnotation->document()->setUndoRedoEnabled(false);
    f.edAnnotation->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    field("edAnnotation", f.edAnnotation, QStringLiteral("Анно&тация"));
    arrangeDetailFields(false);
    f.Splitter2->addWidget(f.gbDetails);

    // The panel's caption shows until a picture covers it.
    f.pnImage = new QLabel(QStringLiteral("Нет фотографии"));
    f.pnImage->setObjectName(QStringLiteral("pnImage"));
    f.pnImage->setAlignment(Qt::AlignCenter);
    f.pnImage->setWordWrap(true); // a narrow side panel breaks the caption rather than cut it
    f.pnImage->setFrameShape(QFrame::StyledPanel);
    f.pnImage->setMinimumSize(80, 80);
    auto *imageLayout = new QVBoxLayout(f.pnImage);
    imageLayout->setContentsMargins(2, 2, 2, 2);
    f.imgPreview = new QLabel;
    f.imgPreview->setObjectName(QStringLiteral("imgPreview"));
    f.imgPreview->setAlignment(Qt::AlignCenter);
    f.imgPreview->setCursor(Qt::PointingHandCursor);
    f.imgPreview->setAccessibleName(QStringLiteral("Фотография"));
    f.imgPreview->setVisible(false);
    // The picture never holds its panel open: it is fitted to the panel, not the reverse.
    f.imgPreview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    f.imgPreview->installEventFilter(this);
    f.pnImage->installEventFilter(this);
    imageLayout->addWidget(f.imgPreview);
    f.Splitter2->addWidget(f.pnImage);
}

void DetailsPanel::connectDataModule(TDBMod &d)
{
    connect(&d.myDocs, &store::Dataset::currentChanged, this, [this] { showCurrentDetails(); });
    connect(&d.myDocs, &store::Dataset::rowChanged, this, [this](int row) {
        if (row == db().myDocs.recNo())
            showCurrentDetails();
    });
    connect(&d, &TDBMod::documentScrolled, this, guarded([this] { ShowThumbnail(); }));
}

void DetailsPanel::showCurrentDetails()
{
    const store::Dataset &docs = db().myDocs;
    QLineEdit *edAuthor = m_form.edAuthor, *edLocation = m_form.edLocation;
    QPlainTextEdit *edAnnotation = m_form.edAnnotation;
    const bool has = docs.isOpen() && docs.recNo() >= 0;
    const auto text = [&](const char *field) { return has ? docs.value(QLatin1String(field)).toString() : QString(); };
    // Neighbouring documents often share an author or a place: unchanged text is not laid out
    // again.
    if (const QString author = text("author"); author != edAuthor->text())
        edAuthor->setText(author);
    if (const QString location = text("location"); location != edLocation->text())
        edLocation->setText(location);
    if (const QString annotation = text("annotation"); annotation != edAnnotation->toPlainText()) {
        // Replaced in place, in one edit, by positions rather than cursor moves: the text is
        // laid out when it is painted, once, however many documents the user moved through
        // since. setPlainText lays it out three times over (new content, its format, the
        // cursor) at every move, and a cursor move lays out the old text before it goes. The
        // edit's own cursor follows the insertion to the end, where it selects nothing; a
        // read-only edit has no caret to show.
        QTextDocument &document = *edAnnotation->document();
        QTextCursor all(&document);
        all.beginEditBlock();
        all.setPosition(0);
        all.setPosition(document.characterCount() - 1, QTextCursor::KeepAnchor);
        all.insertText(annotation);
        all.endEditBlock();
        // Read from its start, wherever the previous one was scrolled to.
        if (QScrollBar *bar = edAnnotation->verticalScrollBar(); bar->value() != 0)
            bar->setValue(0);
    }
}

void DetailsPanel::ShowThumbnail()
{
    m_thumbnail = db().myDocs.isOpen() ? GetThumbnail(db()) : QImage();
    fitPreview();
}

void DetailsPanel::fitPreview()
{
    QLabel *imgPreview = m_form.imgPreview;
    const QImage &thumbnail = m_thumbnail;
    if (thumbnail.isNull()) {
        imgPreview->clear();
        imgPreview->setVisible(false); // the panel's "Нет фотографии" shows
        return;
    }
    // Reduced to the panel when it is smaller, never enlarged.
    const QSize box = m_form.pnImage->contentsRect().size() - QSize(4, 4);
    const QSize size = box.isValid() ? images::previewSize(thumbnail.size(), box) : thumbnail.size();
    if (size.isEmpty()) {
        imgPreview->clear();
        return;
    }
    imgPreview->setPixmap(QPixmap::fromImage(
        size == thumbnail.size() ? thumbnail : thumbnail.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    imgPreview->setVisible(true);
}

void DetailsPanel::actRightExecute()
{
    TMainFrm &f = m_form;
    if (f.actRight->isChecked()) {
        f.Splitter3->setOrientation(Qt::Horizontal);
        f.Splitter2->setOrientation(Qt::Vertical);
        // At the side the details take a share of a widened window (a wide screen has room for
        // a larger picture); at the bottom the list takes all the growth.
        f.Splitter3->setStretchFactor(0, 3);
        f.Splitter3->setStretchFactor(1, 1);
        f.Splitter2->setStretchFactor(0, 1);
        f.Splitter2->setStretchFactor(1, 1);
        arrangeDetailFields(true);
        const int total = std::max(f.Splitter3->width(), 400);
        f.Splitter3->setSizes({total - 200, 200});
        const int panel = std::max(f.pnDetails->height(), 300);
        f.Splitter2->setSizes({panel - 160, 160});
    } else if (f.actBottom->isChecked()) {
        f.Splitter3->setOrientation(Qt::Vertical);
        f.Splitter2->setOrientation(Qt::Horizontal);
        f.Splitter3->setStretchFactor(0, 1);
        f.Splitter3->setStretchFactor(1, 0);
        f.Splitter2->setStretchFactor(0, 1);
        f.Splitter2->setStretchFactor(1, 0);
        arrangeDetailFields(false);
        const int total = std::max(f.Splitter3->height(), 300);
        f.Splitter3->setSizes({total - 200, 200});
        const int panel = std::max(f.pnDetails->width(), 400);
        f.Splitter2->setSizes({panel - 240, 240});
    }
    f.pnDetails->setVisible(!f.actHide->isChecked());
}

void DetailsPanel::arrangeDetailFields(bool side)
{
    // At the side the labels stand above their fields, so a narrow panel leaves the list its
    // room; at the bottom they stand beside them. The annotation takes the height left over.
    QGroupBox *gbDetails = m_form.gbDetails;
    auto *grid = static_cast<QGridLayout *>(gbDetails->layout());
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setRowStretch(r, 0);
    int row = 0;
    for (QWidget *f : std::initializer_list<QWidget *>{m_form.edAuthor, m_form.edLocation, m_form.edAnnotation}) {
        QLabel *label = nullptr;
        for (QLabel *l : gbDetails->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->buddy() == f)
                label = l;
        grid->removeWidget(label);
        grid->removeWidget(f);
        const bool annotation = f == m_form.edAnnotation;
        if (side) {
            grid->addWidget(label, row++, 0);
            grid->addWidget(f, row, 0);
        } else {
            grid->addWidget(label, row, 0, Qt::AlignLeft | (annotation ? Qt::AlignTop : Qt::AlignVCenter));
            grid->addWidget(f, row, 1);
        }
        if (annotation)
            grid->setRowStretch(row, 1);
        ++row;
    }
    grid->setColumnStretch(0, side ? 1 : 0);
    grid->setColumnStretch(1, side ? 0 : 1);
}

bool DetailsPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.pnImage && event->type() == QEvent::Resize && !m_thumbnail.isNull()) {
        guarded([this] { fitPreview(); })();
        return false;
    }
    if (watched == m_form.imgPreview && event->type() == QEvent::MouseButtonRelease) {
        guarded([this] { m_form.N1Click(); })();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
