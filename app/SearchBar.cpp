/*
 * Builds the toolbar's search controls and turns their use into filters on the data module's
 * document list. Enter in the search box runs QuickSearch with the parsed text and, when a year
 * operator is chosen, the year. Esc drops the SQL filter and empties the box. The year controls
 * act apart from that: any change sets or clears a local row filter on the same list, so it stays
 * in force across searches and Esc.
 */
#include "app/SearchBar.h"

#include "ui/ErrorDisplay.h"
#include "app/MainFrm.h"
#include "ui/NumberEdit.h"
#include "store/DBMod.h"
#include "store/SearchRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>

namespace {
// Shown as a grey hint while the box is empty; it is never the box's text, so it can be neither
// searched for nor mistaken for something typed.
const QString kHint = QStringLiteral("Поиск ...");
}

SearchBar::SearchBar(TMainFrm &form, QToolBar &toolbar)
    : QObject(&form), edSearch(new QLineEdit), chbHere(new QCheckBox(QStringLiteral("в текущем &разделе"))),
      Label3(new QLabel(QStringLiteral("&Год"))), cbYear(new QComboBox), edYear(new TNumberEdit), m_form(form)
{
    setObjectName(QStringLiteral("SearchBar"));
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setAccessibleName(QStringLiteral("Поиск"));
    edSearch->setPlaceholderText(kHint);
    edSearch->setMinimumWidth(180);
    // Lets eventFilter take Esc and Enter before the box handles them.
    edSearch->installEventFilter(this);

    chbHere->setObjectName(QStringLiteral("chbHere"));
    chbHere->setToolTip(QStringLiteral("Искать только среди отобранных записей"));
    chbHere->setAccessibleName(QStringLiteral("в текущем разделе"));

    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setBuddy(cbYear);
    cbYear->setObjectName(QStringLiteral("cbYear"));
    // Index 0 means no year condition; the code tests index > 0 for the other three.
    cbYear->addItems({QStringLiteral("не важен"), QStringLiteral("равен"), QStringLiteral("меньше"),
                      QStringLiteral("больше")});
    cbYear->setAccessibleName(QStringLiteral("Год"));

    edYear->setObjectName(QStringLiteral("edYear"));
    edYear->setRange(0, 9999);
    edYear->setValue(2000);
    edYear->setAccessibleName(QStringLiteral("Значение года"));
    edYear->setMinimumWidth(70);

    toolbar.addWidget(edSearch);
    toolbar.addWidget(chbHere);
    auto *yearBox = new QWidget;
    auto *row = new QHBoxLayout(yearBox);
    row->setContentsMargins(6, 0, 0, 0);
    row->addWidget(Label3);
    row->addWidget(cbYear);
    row->addWidget(edYear);
    toolbar.addWidget(yearBox);
    // Hidden at first because the combo starts at index 0, «не важен»; cbYearChange shows it for
    // the other operators.
    edYear->setVisible(false);

    connect(cbYear, &QComboBox::currentIndexChanged, this, guarded([this] { cbYearChange(); }));
    connect(edYear, &TNumberEdit::valueChanged, this, guarded([this] { applyYearFilter(); }));
}

bool SearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != edSearch)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Escape) {
            guarded([this] { edSearchEscape(); })();
            // Returning true consumes the key, so the line edit never sees Esc or Enter itself.
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([this] { edSearchEnter(); })();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SearchBar::edSearchEscape()
{
    m_form.db().myDocs.setFilterSQL(QString());
    edSearch->clear();
}

void SearchBar::edSearchEnter()
{
    const auto query = search::quickQuery(edSearch->text());
    // When quickQuery yields nothing, no search runs and the list keeps its current filter.
    if (!query)
        return;
    const int op = cbYear->currentIndex();
    // The year box counts only for the operators that use it.
    const std::optional<int> year = op > 0 ? edYear->value() : std::nullopt;
    QuickSearch(m_form.db().myDocs, query->text, year, op, query->phrase, chbHere->isChecked());
}

void SearchBar::cbYearChange()
{
    edYear->setVisible(cbYear->currentIndex() > 0);
    applyYearFilter();
}

void SearchBar::applyYearFilter()
{
    store::Dataset &docs = m_form.db().myDocs;
    // currentIndex is -1 for an empty combo; clamped to 0 it means no year filter.
    const int op = std::max(cbYear->currentIndex(), 0);
    const std::optional<int> year = edYear->value();
    if (op > 0) {
        // The column found once, not for each of a million rows.
        const int column = docs.isOpen() ? docs.columnIndex(QStringLiteral("year")) : -1;
        docs.setLocalFilter([op, year, column](const store::RowRef &row) {
            // A column of -1 (the list was closed when the filter was set) makes each row look the
            // year up by name instead.
            const std::optional<qint64> v = column >= 0 ? row.integer(column) : row.integer(QStringLiteral("year"));
            // A null year in the row reaches yearPasses as nullopt rather than as 0.
            return search::yearPasses(v ? std::optional<int>(int(*v)) : std::nullopt, op, year);
        });
    } else {
        docs.setLocalFilter({});
    }
    // The filtered flag follows op, so «не важен» both removes the predicate and switches
    // filtering off.
    docs.setFiltered(op > 0);
}
