#pragma once

#include <QDialog>
#include <QList>

#include <functional>

namespace sane {
class Device;
}

// The device's own settings, as the device describes them: one field per option it offers (a
// check box, a number with its range, a choice or a text), grouped as the device groups them.
// OK sets every changed value on the device; "Вся область" sets the scan area to the whole glass.
class TScanOptionsDlg final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TScanOptionsDlg)
public:
    explicit TScanOptionsDlg(sane::Device &device, QWidget *parent = nullptr);

private:
    struct Field
    {
        int index;
        QString name;
        std::function<QVariant()> value;
        std::function<void(const QVariant &)> show;
        QVariant initial;
    };
    void btnOkClick();
    void btnWholeAreaClick();

    sane::Device &m_device;
    QList<Field> m_fields;
};
