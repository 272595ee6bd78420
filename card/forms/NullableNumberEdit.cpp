/*
 * Provides a spin box whose text may be empty to mean no value. The value is parsed from the text
 * each time it is read, and the range lives only in m_min and m_max, which validate, fixup and
 * stepping share. User edits emit valueEdited only for acceptable text, while stepping always
 * emits it.
 */
#include "card/forms/NullableNumberEdit.h"

#include <QLineEdit>

#include <algorithm>

NullableNumberEdit::NullableNumberEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(lineEdit(), &QLineEdit::textEdited, this, &NullableNumberEdit::textEdited);
}

std::optional<int> NullableNumberEdit::value() const
{
    bool ok = false;
    // Empty or unparsable text gives no value.
    const int v = text().trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

void NullableNumberEdit::setValue(std::optional<int> value)
{
    const QString text = value ? QString::number(*value) : QString();
    if (lineEdit()->text() != text)
        lineEdit()->setText(text);
}

void NullableNumberEdit::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // A maximum below the minimum is raised to the minimum.
    m_max = std::max(minimum, maximum);
}

// Lowering the maximum below the minimum drags the minimum down with it.
void NullableNumberEdit::setMaximum(int maximum) { setRange(std::min(m_min, maximum), maximum); }

QValidator::State NullableNumberEdit::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return QValidator::Acceptable;
    if (t == QLatin1String("-"))
        return m_min < 0 ? QValidator::Intermediate : QValidator::Invalid;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    if (!ok || t.startsWith(QLatin1Char('+')))
        return QValidator::Invalid;
    if (v >= m_min && v <= m_max)
        return QValidator::Acceptable;
    // More digits only move a number away from zero.
    if ((v > m_max && v > 0) || (v < m_min && v < 0))
        return QValidator::Invalid;
    return QValidator::Intermediate;
}

void NullableNumberEdit::fixup(QString &input) const
{
    bool ok = false;
    const qlonglong v = input.trimmed().toLongLong(&ok);
    // An out-of-range number is clamped, so 150 in 10..99 becomes 99. Text that does not parse is
    // cleared, leaving no value.
    if (ok)
        input = QString::number(std::clamp<qlonglong>(v, m_min, m_max));
    else
        input.clear();
}

void NullableNumberEdit::textEdited(const QString &text)
{
    QString t = text;
    int pos = 0;
    // Only acceptable text is reported, so partial input such as "-" emits nothing.
    if (validate(t, pos) == QValidator::Acceptable)
        emit valueEdited(value());
}

void NullableNumberEdit::stepBy(int steps)
{
    const std::optional<int> current = value();
    int next;
    if (!current)
        next = m_stepStart.value_or(m_min);
    else
        next = int(std::clamp<qlonglong>(qlonglong(*current) + steps, m_min, m_max));
    setValue(next);
    lineEdit()->selectAll();
    emit valueEdited(next);
}

QAbstractSpinBox::StepEnabled NullableNumberEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const std::optional<int> v = value();
    // An empty box can step either way, since stepping fills it.
    if (!v)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (*v < m_max)
        e |= StepUpEnabled;
    if (*v > m_min)
        e |= StepDownEnabled;
    return e;
}
