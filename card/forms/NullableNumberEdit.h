#pragma once

#include <QAbstractSpinBox>

#include <optional>

// A whole-number box with up-down buttons that may be empty: the empty text stands for NULL
// in a bound column and for "no condition" in a search box.
class NullableNumberEdit final : public QAbstractSpinBox
{
    Q_OBJECT
public:
    explicit NullableNumberEdit(QWidget *parent = nullptr);

    std::optional<int> value() const;
    // Shows the value (empty for nullopt); values outside the range are shown as they are.
    void setValue(std::optional<int> value);
    void setRange(int minimum, int maximum);
    void setMaximum(int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }
    // Where the first step from an empty box lands (the minimum unless set).
    void setStepStart(int value) { m_stepStart = value; }

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;

signals:
    // The user typed or stepped to a new acceptable value (nullopt when the box was emptied).
    void valueEdited(std::optional<int> value);

protected:
    StepEnabled stepEnabled() const override;

private:
    void textEdited(const QString &text);

    int m_min = 0;
    int m_max = 2147483647;
    std::optional<int> m_stepStart;
};
