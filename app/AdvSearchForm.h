#pragma once

#include "store/SearchRules.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TDBMod;
class TNumberEdit;

// The advanced search: criteria over the shelf mark, title, place, annotation, date and notes.
// Created once, so its entries stay from one opening to the next.
class TAdvSearchForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAdvSearchForm)
public:
    explicit TAdvSearchForm(QWidget *parent = nullptr);

    // The data module whose list "Найти" narrows (the program's unless given).
    void setDataModule(TDBMod &db) { m_db = &db; }

    QLineEdit *edFund;
    QLineEdit *edOpis;
    QLineEdit *edUnit;
    QLineEdit *edTitle;
    QCheckBox *chbExactTitle;
    QLineEdit *edLocation;
    QLineEdit *edAnnotation;
    QCheckBox *chbExactAnnotation;
    TNumberEdit *edDay;
    TNumberEdit *edMonth;
    TNumberEdit *edYear;
    QLineEdit *edNotes;
    QPushButton *btnSearch;
    QPushButton *btnClose;

    search::AdvancedCriteria criteria() const;
    // Builds the condition, gives it to the list and closes with OK.
    void btnSearchClick();

private:
    TDBMod &db() const;
    TDBMod *m_db = nullptr;
};
