// The card saves what its fields show however the text got there, asks before every page
// change, stores no blank publication, and lets no text past its column.
#include "CardFixture.h"

#include "card/forms/PageControl.h"
#include "ui/NumberEdit.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QFileDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using store::DatasetState;

// Receives file URLs in place of a file browser. QDesktopServices calls the open slot by name, so
// it must be a slot, and Q_OBJECT needs the moc output included at the end.
class FolderCatcher : public QObject
{
    Q_OBJECT
public:
    // The last URL handed to open; empty until then.
    QUrl url;
public slots:
    void open(const QUrl &u) { url = u; }
};

namespace {

using CardInput = CardFixture;

// Depth-first search of the accessibility tree from node, the node itself included. Returns the
// first node with that role and name, or null when none matches or node is null.
QAccessibleInterface *accessibleChild(QAccessibleInterface *node, QAccessible::Role role, const QString &name)
{
    if (!node)
        return nullptr;
    if (node->role() == role && node->text(QAccessible::Name) == name)
        return node;
    for (int i = 0; i < node->childCount(); ++i)
        if (QAccessibleInterface *found = accessibleChild(node->child(i), role, name))
            return found;
    return nullptr;
}

TEST_F(CardInput, TextsSetThroughTheAccessibilityInterfaceAreSaved)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    // As a screen reader or a test driver sets them: no key is pressed.
    const struct { QWidget *edit; const char *column; QString text; } fields[] = {
        {card->edAuthor, "author", QStringLiteral("Иванов")},
        {card->edLocation, "location", QStringLiteral("Тальвир")},
        {card->edNotes, "notes", QStringLiteral("примечание")},
        {card->edBuilding, "building", QStringLiteral("Главное")},
    };
    for (const auto &f : fields) {
        // Setting the Value text through the accessible interface changes the edit with no key
        // event; the check right after shows the edit took it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(f.edit);
        ASSERT_NE(iface, nullptr);
        iface->setText(QAccessible::Value, f.text);
        EXPECT_EQ(static_cast<QLineEdit *>(f.edit)->text(), f.text);
    }
    card->btnOk->click();
    ASSERT_EQ(card->result(), QDialog::Accepted);
    store::Result r = db->MyServer.query(QStringLiteral("SELECT author, location, notes, building FROM documents"));
    ASSERT_TRUE(r.next());
    // The SELECT lists the columns in the same order as fields, so column i is compared with
    // fields[i].
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.text(i), fields[i].text) << fields[i].column;
}

TEST_F(CardInput, EveryWayToAnotherPagePassesTheRequiredFieldVeto)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    // Starts a new empty record. Its required fields are blank, so every page change below must be
    // refused.
    card->btnSameUnit->click();
    ASSERT_EQ(db->myDocs.state(), DatasetState::Insert);

    // The accessible "press" on the tab "Дополнительно".
    QAccessibleInterface *tab = accessibleChild(QAccessible::queryAccessibleInterface(card.get()),
                                                QAccessible::PageTab, QStringLiteral("Дополнительно"));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->actionInterface(), nullptr);
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Refused: the page and the tab bar both stay on the first page, one message is shown, and the
    // record is still being inserted.
    EXPECT_EQ(card->PageControl1->currentIndex(), 0);
    EXPECT_EQ(card->PageControl1->tabBar()->currentIndex(), 0);
    EXPECT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Insert);

    // The keyboard: Ctrl+Tab and Ctrl+PageDown from an edit, arrows on the tab bar.
    card->edFond->setFocus();
    // Three more attempts, each refused with its own message, bringing the count from 1 to 4.
    QTest::keyClick(card->edFond, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(card->edFond, Qt::Key_PageDown, Qt::ControlModifier);
    card->PageControl1->tabBar()->setFocus();
    QTest::keyClick(card->PageControl1->tabBar(), Qt::Key_Right);
    EXPECT_EQ(card->PageControl1->currentIndex(), 0);
    EXPECT_EQ(dialogs.messages().size(), 4);

    // Filled in, the press goes through and the new row is saved first.
    card->edFond->setText(QStringLiteral("1"));
    card->edOpis->setText(QStringLiteral("1"));
    card->edUnit->setText(QStringLiteral("2"));
    card->edTitle->setPlainText(QStringLiteral("Митинг"));
    tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(card->PageControl1->currentWidget(), card->tshMore);
    EXPECT_EQ(db->myDocs.state(), DatasetState::Browse);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM documents WHERE caption = 'Митинг'")), 1);
}

TEST_F(CardInput, RefusedPublicationDateLeavesNoEmptyRow)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    ASSERT_TRUE(card->PageControl1->requestPage(3));
    // The new publication row puts focus in the grid's editor.
    card->btnNewPub->click();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // 31 February does not exist, so the date is refused with one message.
    typeText(editor, QStringLiteral("31.02.2000"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the grid commits the editor's text after the key
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].text, QStringLiteral("«31.02.2000» не является датой"));
    // OK then asks nothing more and saves no publication: the refused row is dropped rather than
    // stored empty.
    card->btnOk->click();
    EXPECT_EQ(card->result(), QDialog::Accepted);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM publications")), 0);
    EXPECT_EQ(dialogs.messages().size(), 1);
}

TEST_F(CardInput, TextsCannotBeTypedPastTheirColumns)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    ASSERT_NO_FATAL_FAILURE(showActiveCard());
    // The title: typed at its end, and set whole (a paste, a screen reader).
    card->edTitle->setFocus();
    card->edTitle->setPlainText(QString(999, QLatin1Char('a')));
    card->edTitle->moveCursor(QTextCursor::End);
    // 999 characters plus three typed: only b fits, reaching the title's 1000.
    typeText(card->edTitle, QStringLiteral("bcd"));
    EXPECT_EQ(card->edTitle->toPlainText(), QString(999, QLatin1Char('a')) + QLatin1Char('b'));
    // Text set whole is cut too: 1500 characters become 1000.
    card->edTitle->setPlainText(QString(1500, QLatin1Char('z')));
    EXPECT_EQ(card->edTitle->toPlainText().size(), 1000);
    // Each single-line field's limit, checked as the edit's maxLength.
    const struct { QLineEdit *edit; int length; } lines[] = {
        {card->edFond, 50}, {card->edSubUnit, 50}, {card->edCustomDate, 100}, {card->edAuthor, 255},
        {card->edLocation, 255}, {card->edBuilding, 100}, {card->edStorage->lineEdit(), 20}};
    for (const auto &l : lines)
        EXPECT_EQ(l.edit->maxLength(), l.length) << l.edit->objectName().toStdString();
    card->edFond->setText(QStringLiteral("1"));
    card->btnOk->click();
    ASSERT_EQ(card->result(), QDialog::Accepted);
    // CHAR_LENGTH counts characters, so the stored title is the whole 1000.
    EXPECT_EQ(count(QStringLiteral("SELECT CHAR_LENGTH(caption) FROM documents")), 1000);

    // The publication and its note: the grid's editor stops at 255 characters.
    showActiveCard();
    ASSERT_TRUE(card->PageControl1->requestPage(3));
    card->btnNewPub->click();
    // Columns 1 and 2 of the new row, whose texts are read back below as publication and notes.
    for (int column : {1, 2}) {
        const QModelIndex cell = card->grHistory->model()->index(db->myHistory.recNo(), column);
        card->grHistory->setCurrentIndex(cell);
        card->grHistory->edit(cell);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << column;
        editor->selectAll();
        // 300 characters typed, 255 kept by the editor.
        typeText(editor, QString(300, QLatin1Char('x')));
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();
    }
    card->btnOk->click();
    EXPECT_TRUE(dialogs.messages().isEmpty()) << dialogs.messages().value(0).text.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT CHAR_LENGTH(publication) FROM publications")), 255);
    EXPECT_EQ(count(QStringLiteral("SELECT CHAR_LENGTH(notes) FROM publications")), 255);
}

TEST_F(CardInput, TitleStaysThreeLinesHighAtEveryListFont)
{
    addDocument(QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Парад"));
    openDocs();
    showCard();
    // At each size, the title's viewport less the document margin top and bottom must hold three
    // lines but not four. With a line spacing of 20, room must be from 60 to 79.
    for (int points = 8; points <= 13; ++points) {
        QFont f = card->PageControl1->font();
        f.setPointSize(points);
        card->PageControl1->setFont(f);
        QApplication::processEvents();
        const int line = card->edTitle->fontMetrics().lineSpacing();
        const int room = card->edTitle->viewport()->height() - int(2 * card->edTitle->document()->documentMargin());
        EXPECT_GE(room, 3 * line) << points;
        EXPECT_LT(room, 4 * line) << points;
    }
}

// The save dialog as the user meets it: Qt's own file dialog, a type picked from its list.
TEST_F(CardInput, SaveDialogKeepsTheSheetInThePresetName)
{
    const int id = addDocument(QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), 2,
                               QStringLiteral("Парад"));
    // The same 120×80 PNG serves as image and thumbnail.
    const QByteArray png = pngBytes(120, 80);
    addImage(id, png, png);
    openDocs();
    showCard();
    ASSERT_TRUE(card->PageControl1->requestPage(2));

    QTemporaryDir dir;
    QString shown, afterPick;
    // nullptr installs the real dialogs; the scripted ones are installed again after the save.
    Dialogs::install(nullptr); // the real dialogs
    // Queued so it runs inside the file dialog's own loop, once that dialog is the active modal
    // widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        ASSERT_TRUE(name && types);
        shown = name->text();
        dialog->setDirectory(dir.path());
        types->setFocus();
        // The list starts at JPEG, the filter's first type, so one step down lands on the next.
        QTest::keyClick(types, Qt::Key_Down); // "PNG"
        afterPick = name->text();
        name->setFocus();
        QTest::keyClick(name, Qt::Key_Return);
    });
    FolderCatcher catcher; // the folder would open in the file browser
    // File URLs go to catcher instead of a file browser until the handler is unset after the
    // click.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    card->btnSave->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    Dialogs::install(&dialogs);

    // The preset name ends in the first type, .jpg. Picking PNG swaps only that, keeping Л.2 as
    // part of the name.
    EXPECT_EQ(shown, QStringLiteral("Ф.12.Оп.3.Д.45.Л.2.jpg"));
    EXPECT_EQ(afterPick, QStringLiteral("Ф.12.Оп.3.Д.45.Л.2.png"));
    const QString saved = QDir(dir.path()).filePath(QStringLiteral("Ф.12.Оп.3.Д.45.Л.2.png"));
    ASSERT_TRUE(QFile::exists(saved)) << QDir(dir.path()).entryList().join(',').toStdString();
    EXPECT_EQ(QImageReader(saved).format(), QByteArray("png"));
    EXPECT_EQ(catcher.url.toLocalFile(), QFileInfo(saved).absolutePath());
}

// One case: its name for the failure message, the name as entered, the type chosen (empty when
// none) and the name expected back.
struct ExtensionCase
{
    const char *name;
    QString fileName;
    QString selected;
    QString expected;
};

TEST(SaveDialogName, ChosenTypesExtensionIsAppendedUnlessOneIsThere)
{
    const QString filter = QStringLiteral("JPEG (*.jpg);;PNG (*.png);;TIFF (*.tif);;BMP (*.bmp);;JPEG 2000 (*.jp2)");
    // a.b gets .jpg, the first type, because .b is not offered. a.PNG keeps its extension, since
    // PNG is offered whatever the case. The dot in t.d belongs to a folder and is ignored, and an
    // empty name stays empty.
    const ExtensionCase cases[] = {
        {"sheet kept", QStringLiteral("/t/Ф.12.Оп.3.Д.45.Л.2"), QStringLiteral("PNG (*.png)"),
         QStringLiteral("/t/Ф.12.Оп.3.Д.45.Л.2.png")},
        {"first type when none chosen", QStringLiteral("/t/a.b"), QString(), QStringLiteral("/t/a.b.jpg")},
        {"offered extension kept", QStringLiteral("/t/a.PNG"), QStringLiteral("JPEG (*.jpg)"), QStringLiteral("/t/a.PNG")},
        {"dotted folder", QStringLiteral("/t.d/name"), QStringLiteral("TIFF (*.tif)"), QStringLiteral("/t.d/name.tif")},
        {"cancelled", QString(), QStringLiteral("PNG (*.png)"), QString()},
    };
    for (const ExtensionCase &c : cases)
        EXPECT_EQ(Dialogs::withFilterExtension(c.fileName, filter, c.selected), c.expected) << c.name;
    // With only the all-files filter there is no extension to add, so x.2 stays as it is.
    EXPECT_EQ(Dialogs::withFilterExtension(QStringLiteral("x.2"), QStringLiteral("Все файлы (*)"), QString()),
              QStringLiteral("x.2"));
}

} // namespace

#include "CardInputTest.moc"
