#pragma once

#include <QObject>
#include <QVariant>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class TNumberEdit;

namespace store {
class Dataset;
}

// Binds edit controls to columns of a dataset's current row: each control shows its column and
// writes what the user types back into the row (which enters edit state on the first change).
// On a read-only dataset the controls are read-only.
class FieldLinks final : public QObject
{
    Q_OBJECT
public:
    explicit FieldLinks(store::Dataset &dataset, QObject *parent = nullptr);

    void text(QLineEdit *edit, const QString &column);
    void text(QPlainTextEdit *edit, const QString &column);
    void number(TNumberEdit *edit, const QString &column);
    // Checked writes checkedValue, unchecked writes uncheckedValue.
    void check(QCheckBox *box, const QString &column, const QVariant &checkedValue, const QVariant &uncheckedValue);
    // A list showing texts and storing keys: each item's data is the key it stores.
    void lookup(QComboBox *box, const QString &column);
    // An editable list whose text is the value.
    void comboText(QComboBox *box, const QString &column);

    // Shows the current row's values in every control.
    void refresh();

private:
    struct Link
    {
        QWidget *widget;
        QString column;
        std::function<void(const QVariant &)> show;
        std::function<void(bool)> setReadOnly;
    };
    void add(QWidget *widget, const QString &column, std::function<void(const QVariant &)> show,
             std::function<void(bool)> setReadOnly);
    void write(const QString &column, const QVariant &value);
    QVariant current(const QString &column) const;

    store::Dataset &m_dataset;
    std::vector<Link> m_links;
    bool m_showing = false; // controls are being filled from the row
    bool m_writing = false; // a control is writing into the row
};
