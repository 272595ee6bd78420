#pragma once

#include <QAbstractSpinBox>

#include <optional>

// A whole-number box with up/down buttons that may be empty: empty text means no value (NULL,
// or no condition). Typing is limited to digits within the range.
class TNumberEdit final : public QAbstractSpinBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TNumberEdit)
public:
    explicit TNumberEdit(QWidget *parent = nullptr);

    void setRange(int minimum, int maximum);
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    std::optional<int> value() const;
    void setValue(std::optional<int> value);
    void clear() override;

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void stepBy(int steps) override;
    // Wide enough for the largest value of the range.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    // The text changed (typing, the buttons or setValue).
    void valueChanged();

protected:
    StepEnabled stepEnabled() const override;

private:
    int m_min = 0;
    int m_max = 9999;
};
