#pragma once

#include <QObject>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QToolBar;
class TMainFrm;
class TNumberEdit;

// The search controls of the main window's toolbar: the quick search box, "в текущем разделе"
// and the year filter.
class SearchBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchBar)
public:
    SearchBar(TMainFrm &form, QToolBar &toolbar);

    QLineEdit *edSearch;
    QCheckBox *chbHere;
    QLabel *Label3;
    QComboBox *cbYear;
    TNumberEdit *edYear;

    // Esc: every document (the year filter still applies) and an empty search box.
    void edSearchEscape();
    // Enter: the quick search over the typed text.
    void edSearchEnter();
    void cbYearChange();
    // Applies the year filter of the two year controls to the list.
    void applyYearFilter();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TMainFrm &m_form;
};
