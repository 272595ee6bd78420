/*
 * Builds the advanced search dialog and turns its entries into search::AdvancedCriteria, which
 * advancedSearch applies to the data module's document list before the dialog closes with OK. The
 * constructor names every widget, puts the three shelf-mark parts on one row, places the text
 * fields with their exact-match boxes in a grid, and shows the date as three number edits. The
 * data module is the one given to setDataModule or, failing that, whatever ui::dataModule returns
 * for a null pointer.
 */
#include "app/AdvSearchForm.h"

#include "ui/ErrorDisplay.h"
#include "ui/Help.h"
#include "ui/NumberEdit.h"
#include "app/Program.h"
#include "store/DBMod.h"
#include "store/Error.h"
#include "ui/Shared.h"

#include <QCheckBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TAdvSearchForm::TAdvSearchForm(QWidget *parent)
    : QDialog(parent), edFund(new QLineEdit), edOpis(new QLineEdit), edUnit(new QLineEdit), edTitle(new QLineEdit),
      chbExactTitle(new QCheckBox(QStringLiteral("&точное вхождение"))), edLocation(new QLineEdit),
      edAnnotation(new QLineEdit), chbExactAnnotation(new QCheckBox(QStringLiteral("то&чное вхождение"))),
      edDay(new TNumberEdit), edMonth(new TNumberEdit), edYear(new TNumberEdit), edNotes(new QLineEdit),
      btnSearch(new QPushButton(QStringLiteral("&Найти"))), btnClose(new QPushButton(QStringLiteral("Закрыть")))
{
    setObjectName(QStringLiteral("AdvSearchForm"));
    setWindowTitle(QStringLiteral("Расширенный поиск"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The main window's page tells the search, the quick one and this one.
    addHelpKey(this, 1010, [this] { return db().ProgramDir; });

    edFund->setObjectName(QStringLiteral("edFund"));
    edOpis->setObjectName(QStringLiteral("edOpis"));
    edUnit->setObjectName(QStringLiteral("edUnit"));
    edTitle->setObjectName(QStringLiteral("edTitle"));
    chbExactTitle->setObjectName(QStringLiteral("chbExactTitle"));
    edLocation->setObjectName(QStringLiteral("edLocation"));
    edAnnotation->setObjectName(QStringLiteral("edAnnotation"));
    chbExactAnnotation->setObjectName(QStringLiteral("chbExactAnnotation"));
    edDay->setObjectName(QStringLiteral("edDay"));
    edMonth->setObjectName(QStringLiteral("edMonth"));
    edYear->setObjectName(QStringLiteral("edYear"));
    edNotes->setObjectName(QStringLiteral("edNotes"));
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The day range is 1–31 and the month range 1–12, each independent of the other; the year runs
    // from 1 to the year in which the dialog was built.
    edDay->setRange(1, 31);
    edMonth->setRange(1, 12);
    edYear->setRange(1, QDate::currentDate().year());
    // These widgets are named here because no addRow label names them: addRow names only its
    // editor, and it keeps a name that is already set.
    chbExactTitle->setAccessibleName(QStringLiteral("Заголовок: точное вхождение"));
    chbExactAnnotation->setAccessibleName(QStringLiteral("Аннотация: точное вхождение"));
    edDay->setAccessibleName(QStringLiteral("День"));
    edMonth->setAccessibleName(QStringLiteral("Месяц"));
    edYear->setAccessibleName(QStringLiteral("Год"));

    auto *grid = new QGridLayout(this);
    int row = 0;
    // addRow puts the label in column 0 and the editor across columns 1–2, or the editor in column
    // 1 with the extra widget in column 2; each call advances one row.
    const auto addRow = [&](const QString &label, QWidget *editor, QWidget *extra = nullptr) {
        auto *l = new QLabel(label);
        l->setBuddy(editor);
        // The mnemonic marker is removed for the accessible name, so "&Заголовок" becomes
        // "Заголовок".
        if (editor->accessibleName().isEmpty())
            editor->setAccessibleName(QString(label).remove(QLatin1Char('&')));
        grid->addWidget(l, row, 0);
        if (extra) {
            grid->addWidget(editor, row, 1);
            grid->addWidget(extra, row, 2);
        } else {
            grid->addWidget(editor, row, 1, 1, 2);
        }
        ++row;
    };
    auto *shelf = new QWidget;
    auto *shelfRow = new QHBoxLayout(shelf);
    shelfRow->setContentsMargins(0, 0, 0, 0);
    // Fund, opis and unit share one row widget; unlike addRow, this lambda always overwrites the
    // accessible name.
    const auto shelfPart = [shelfRow](const QString &label, QLineEdit *edit) {
        auto *l = new QLabel(label);
        l->setBuddy(edit);
        edit->setAccessibleName(QString(label).remove(QLatin1Char('&')));
        shelfRow->addWidget(l);
        shelfRow->addWidget(edit);
    };
    shelfPart(QStringLiteral("&Фонд"), edFund);
    shelfPart(QStringLiteral("&Оп."), edOpis);
    shelfPart(QStringLiteral("&Ед. хр."), edUnit);
    // The shelf row spans all three grid columns.
    grid->addWidget(shelf, row++, 0, 1, 3);
    addRow(QStringLiteral("&Заголовок"), edTitle, chbExactTitle);
    addRow(QStringLiteral("&Место съёмки"), edLocation);
    addRow(QStringLiteral("&Аннотация"), edAnnotation, chbExactAnnotation);
    auto *date = new QWidget;
    auto *dateRow = new QHBoxLayout(date);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->addWidget(edDay);
    dateRow->addWidget(new QLabel(QStringLiteral("/")));
    dateRow->addWidget(edMonth);
    dateRow->addWidget(new QLabel(QStringLiteral("/")));
    dateRow->addWidget(edYear);
    dateRow->addStretch();
    auto *dateLabel = new QLabel(QStringLiteral("&Дата (д/м/год)"));
    // The date label's mnemonic moves focus to the day edit, the first of the three.
    dateLabel->setBuddy(edDay);
    grid->addWidget(dateLabel, row, 0);
    grid->addWidget(date, row++, 1, 1, 2);
    addRow(QStringLiteral("&Примечание"), edNotes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, row, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Because the layout fixes the dialog's size, this minimum width widens column 1, and with it
    // every field in that column.
    edTitle->setMinimumWidth(280);

    // As the default button, Enter in any field runs the search.
    btnSearch->setDefault(true);
    connect(btnSearch, &QPushButton::clicked, this, guarded([this] { btnSearchClick(); }));
    // Closing rejects without searching; the list stays as it was, and the entries remain for the
    // next opening.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

TDBMod &TAdvSearchForm::db() const { return ui::dataModule(m_db); }

search::AdvancedCriteria TAdvSearchForm::criteria() const
{
    search::AdvancedCriteria c;
    c.fund = edFund->text();
    c.opis = edOpis->text();
    c.unit = edUnit->text();
    c.title = edTitle->text();
    c.exactTitle = chbExactTitle->isChecked();
    c.location = edLocation->text();
    c.annotation = edAnnotation->text();
    c.exactAnnotation = chbExactAnnotation->isChecked();
    c.day = edDay->value();
    c.month = edMonth->value();
    c.year = edYear->value();
    c.notes = edNotes->text();
    return c;
}

void TAdvSearchForm::btnSearchClick()
{
    // If advancedSearch throws, accept is never reached and the dialog stays open with its
    // entries.
    search::advancedSearch(db().myDocs, criteria());
    accept();
}
