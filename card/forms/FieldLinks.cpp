/*
 * Binds controls to columns of a dataset's current row. Every dataset change signal calls refresh,
 * which fills each link's control through its show closure and sets its read-only state. Each
 * control's change signal calls write, which stores into the row. Two flags keep this loop from
 * feeding itself. Filling a control fires its change signal, which write ignores while m_showing
 * is set. Writing makes the dataset emit signals, which refresh ignores while m_writing is set.
 */
#include "card/forms/FieldLinks.h"

#include "ui/ErrorDisplay.h"
#include "ui/NumberEdit.h"
#include "store/Dataset.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

FieldLinks::FieldLinks(store::Dataset &dataset, QObject *parent) : QObject(parent), m_dataset(dataset)
{
    // All four dataset signals lead to the same full refresh of every control.
    connect(&m_dataset, &store::Dataset::currentChanged, this, &FieldLinks::refresh);
    connect(&m_dataset, &store::Dataset::rowsReset, this, &FieldLinks::refresh);
    connect(&m_dataset, &store::Dataset::stateChanged, this, &FieldLinks::refresh);
    connect(&m_dataset, &store::Dataset::rowChanged, this, &FieldLinks::refresh);
}

QVariant FieldLinks::current(const QString &column) const
{
    // The row count and the current row change apart while the rows are being replaced.
    if (!m_dataset.isOpen() || m_dataset.recNo() < 0 || m_dataset.columnIndex(column) < 0)
        return {};
    return m_dataset.value(column);
}

void FieldLinks::add(QWidget *widget, const QString &column, std::function<void(const QVariant &)> show,
                     std::function<void(bool)> setReadOnly)
{
    m_links.push_back({widget, column, std::move(show), std::move(setReadOnly)});
    // The reference stays valid only until the next push_back; it is used within this call alone.
    const Link &link = m_links.back();
    // The first fill goes through show like any refresh, so it must not write back.
    m_showing = true;
    link.show(current(column));
    link.setReadOnly(m_dataset.isReadOnly());
    m_showing = false;
}

void FieldLinks::refresh()
{
    // While a control writes, the row is entering edit state with that control's text on its way.
    if (m_showing || m_writing)
        return;
    m_showing = true;
    const bool readOnly = m_dataset.isReadOnly();
    for (const Link &link : m_links) {
        link.show(current(link.column));
        link.setReadOnly(readOnly);
    }
    m_showing = false;
}

void FieldLinks::write(const QString &column, const QVariant &value)
{
    if (m_showing)
        return;
    m_writing = true;
    try {
        m_dataset.setValue(column, value);
    } catch (const std::exception &e) {
        // The flag is cleared before refresh, which would otherwise return at once and leave the
        // rejected text in the control.
        m_writing = false;
        refresh(); // the control shows the row's value again
        showUnhandledError(e);
        return;
    }
    m_writing = false;
}

void FieldLinks::text(QLineEdit *edit, const QString &column)
{
    add(edit, column, [edit](const QVariant &v) {
        const QString t = v.toString();
        // Setting the text only when it differs keeps the cursor where the user is typing, since
        // setText moves it to the end.
        if (edit->text() != t)
            edit->setText(t);
    }, [edit](bool ro) { edit->setReadOnly(ro); });
    // Every change of the text, not only typing: a screen reader, an input method or a paste
    // through the accessibility interface set it without a key.
    connect(edit, &QLineEdit::textChanged, this, [this, column](const QString &t) { write(column, t); });
}

void FieldLinks::text(QPlainTextEdit *edit, const QString &column)
{
    add(edit, column, [edit](const QVariant &v) {
        const QString t = v.toString();
        if (edit->toPlainText() != t)
            edit->setPlainText(t);
    }, [edit](bool ro) { edit->setReadOnly(ro); });
    // This signal carries no text, so the text is read from the control itself.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, column] {
        if (!m_showing)
            write(column, edit->toPlainText());
    });
}

void FieldLinks::number(TNumberEdit *edit, const QString &column)
{
    add(edit, column, [edit](const QVariant &v) {
        // A null or invalid value empties the box.
        edit->setValue(v.isNull() || !v.isValid() ? std::nullopt : std::optional<int>(v.toInt()));
    }, [edit](bool ro) { edit->setReadOnly(ro); });
    connect(edit, &TNumberEdit::valueChanged, this, [this, edit, column] {
        if (m_showing)
            return;
        // Only a whole acceptable number (or the empty box) reaches the row.
        QString text = edit->text();
        int pos = 0;
        // Partial text such as a lone "-" never reaches the row.
        if (edit->validate(text, pos) != QValidator::Acceptable)
            return;
        const std::optional<int> v = edit->value();
        write(column, v ? QVariant(*v) : QVariant());
    });
    // A half-typed number that is not acceptable goes back to the row's value.
    connect(edit, &QAbstractSpinBox::editingFinished, this, [this] { refresh(); });
}

void FieldLinks::check(QCheckBox *box, const QString &column, const QVariant &checkedValue,
                       const QVariant &uncheckedValue)
{
    // The box is checked only for a non-null value equal to checkedValue, so a null column shows
    // unchecked. That state change emits toggled, which m_showing blocks.
    add(box, column, [box, checkedValue](const QVariant &v) { box->setChecked(!v.isNull() && v == checkedValue); },
        [box](bool ro) { box->setEnabled(!ro); });
    connect(box, &QCheckBox::toggled, this, [this, column, checkedValue, uncheckedValue](bool checked) {
        write(column, checked ? checkedValue : uncheckedValue);
    });
}

void FieldLinks::lookup(QComboBox *box, const QString &column)
{
    // Keys are compared as ints. A key absent from the items makes findData return -1, which
    // clears the selection.
    add(box, column, [box](const QVariant &v) { box->setCurrentIndex(v.isNull() ? -1 : box->findData(v.toInt())); },
        [box](bool ro) { box->setEnabled(!ro); });
    connect(box, &QComboBox::currentIndexChanged, this, [this, box, column](int index) {
        // With no item chosen (index -1), the column is written as null.
        write(column, index < 0 ? QVariant() : box->itemData(index));
    });
}

void FieldLinks::comboText(QComboBox *box, const QString &column)
{
    add(box, column, [box](const QVariant &v) {
        const QString t = v.toString();
        if (box->currentText() != t)
            box->setEditText(t);
    }, [box](bool ro) { box->setEnabled(!ro); });
    connect(box, &QComboBox::editTextChanged, this, [this, column](const QString &t) { write(column, t); });
}
