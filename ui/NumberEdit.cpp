/*
 * Implements a whole-number spin box that may be empty: the line edit's text is the only store of
 * the value, so value() parses it on each call and setValue() writes it back, clamped to the
 * range. validate() lets partial input below the minimum stand but refuses anything above the
 * maximum. stepBy() and stepEnabled() work from the same parsed value.
 */
#include "ui/NumberEdit.h"

#include <QStyle>
#include <QStyleOptionSpinBox>

#include <QLineEdit>

TNumberEdit::TNumberEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    // When editing ends on Intermediate text, such as "-" or a number below the minimum, the box
    // goes back to its last acceptable text.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    // This fires on every text change, including partial input like "-", so listeners must read
    // value() and expect nullopt.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this] { emit valueChanged(); });
}

void TNumberEdit::setRange(int minimum, int maximum)
{
    m_min = minimum;
    // A maximum below the minimum is raised to it: setRange(5, 2) gives 5..5.
    m_max = std::max(minimum, maximum);
    // An empty box stays empty; only a present value outside the new range moves to the nearer
    // end.
    if (const auto v = value(); v && (*v < m_min || *v > m_max))
        setValue(std::clamp(*v, m_min, m_max));
}

QSize TNumberEdit::sizeHint() const
{
    ensurePolished();
    // For range -100..9999 both ends are 4 characters, so the width is that of 5 zeros.
    const int digits = int(std::max(QString::number(m_max).size(), QString::number(m_min).size())) + 1;
    const int textWidth = fontMetrics().horizontalAdvance(QString(digits, u'0')) + 4;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(textWidth, QAbstractSpinBox::sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

std::optional<int> TNumberEdit::value() const
{
    bool ok = false;
    // Empty or unparsable text, such as "-", gives no value.
    const int v = text().trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

void TNumberEdit::setValue(std::optional<int> value)
{
    // The text goes through the line edit, so valueChanged is emitted here as well.
    lineEdit()->setText(value ? QString::number(std::clamp(*value, m_min, m_max)) : QString());
}

void TNumberEdit::clear() { lineEdit()->clear(); }

// Empty text is Acceptable as "no value". For range 10..99, "5" is Intermediate because it can
// grow into the range, while "150" and "-3" are Invalid.
QValidator::State TNumberEdit::validate(QString &input, int &) const
{
    const QString t = input.trimmed();
    if (t.isEmpty())
        return QValidator::Acceptable;
    if (t == QLatin1String("-") && m_min < 0)
        return QValidator::Intermediate;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok);
    // Parsing as long long lets digits beyond int's range still compare against the maximum and be
    // refused.
    if (!ok || t.startsWith(QLatin1Char('+')))
        return QValidator::Invalid;
    if (v > m_max)
        return QValidator::Invalid;
    if (v < m_min)
        return v < 0 && m_min >= 0 ? QValidator::Invalid : QValidator::Intermediate;
    return QValidator::Acceptable;
}

void TNumberEdit::fixup(QString &input) const
{
    bool ok = false;
    const qlonglong v = input.trimmed().toLongLong(&ok);
    if (ok)
        input = QString::number(std::clamp<qlonglong>(v, m_min, m_max));
}

void TNumberEdit::stepBy(int steps)
{
    const auto current = value();
    // From an empty box, up starts at the minimum and down at the maximum.
    setValue(current ? std::clamp(*current + steps, m_min, m_max) : (steps > 0 ? m_min : m_max));
    selectAll();
}

QAbstractSpinBox::StepEnabled TNumberEdit::stepEnabled() const
{
    const auto v = value();
    // An empty box can always step, into one end of the range.
    if (!v)
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (*v < m_max)
        e |= StepUpEnabled;
    if (*v > m_min)
        e |= StepDownEnabled;
    return e;
}
