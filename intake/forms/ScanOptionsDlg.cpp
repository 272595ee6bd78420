/*
 * Builds one editor per settable option that the device reports, placed under the device's own
 * group titles, and on OK writes back only the values the user changed. The constructor walks
 * device.options() once. Each Field keeps the option's index and name plus two closures: one reads
 * the editor's current value and one shows a given value in it. That lets btnOkClick and
 * btnWholeAreaClick work without knowing which widget type a field uses. The dialog holds the
 * device by reference, so the device must outlive it.
 */
#include "intake/forms/ScanOptionsDlg.h"

#include "intake/Sane.h"
#include "ui/ErrorDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

TScanOptionsDlg::TScanOptionsDlg(sane::Device &device, QWidget *parent) : QDialog(parent), m_device(device)
{
    setObjectName(QStringLiteral("ScanOptionsDlg"));
    setWindowTitle(QStringLiteral("Параметры сканера"));
    resize(480, 560);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    // Stays null until the first Group option; any option that comes before a group gets the
    // default "Параметры" box instead.
    QFormLayout *form = nullptr;
    // Captures form by reference, so every following row lands in the newest group box.
    auto newGroup = [&](const QString &title) {
        auto *group = new QGroupBox(title, content);
        form = new QFormLayout(group);
        contentLayout->addWidget(group);
    };
    for (const sane::Option &o : device.options()) {
        if (o.kind == sane::Option::Kind::Group) {
            newGroup(o.title);
            continue;
        }
        // Buttons, read-only options and nameless options get no field; the name is what
        // btnWholeAreaClick matches on.
        if (o.kind == sane::Option::Kind::Button || !o.settable || o.name.isEmpty())
            continue;
        if (!form)
            newGroup(QStringLiteral("Параметры"));
        const QString label = o.unit.isEmpty() ? o.title : o.title + QStringLiteral(", ") + o.unit;
        QWidget *editor = nullptr;
        Field field{o.index, o.name, {}, {}, o.value};
        if (o.kind == sane::Option::Kind::Bool) {
            auto *box = new QCheckBox(content);
            box->setChecked(o.value.toBool());
            field.value = [box] { return QVariant(box->isChecked()); };
            field.show = [box](const QVariant &v) { box->setChecked(v.toBool()); };
            editor = box;
        } else if (!o.choices.isEmpty()) {
            auto *box = new QComboBox(content);
            for (const QVariant &choice : o.choices)
                box->addItem(choice.toString(), choice);
            // findData returns -1 when the current value is not among the choices; max(0, …) then
            // shows the first choice. That shown choice becomes the initial value, so the field is
            // only sent if the user picks something else.
            box->setCurrentIndex(std::max(0, box->findData(o.value)));
            field.value = [box] { return box->currentData(); };
            field.show = [box](const QVariant &v) { box->setCurrentIndex(std::max(0, box->findData(v))); };
            editor = box;
        } else if (o.kind == sane::Option::Kind::Int) {
            auto *box = new QSpinBox(content);
            // Without a range the spin box is bounded at ±1000000; a range's minimum and maximum
            // are cast to int.
            box->setRange(o.hasRange ? int(o.minimum) : -1000000, o.hasRange ? int(o.maximum) : 1000000);
            box->setValue(o.value.toInt());
            field.value = [box] { return QVariant(box->value()); };
            field.show = [box](const QVariant &v) { box->setValue(v.toInt()); };
            editor = box;
        } else if (o.kind == sane::Option::Kind::Fixed) {
            auto *box = new QDoubleSpinBox(content);
            box->setDecimals(2);
            box->setRange(o.hasRange ? o.minimum : -1e6, o.hasRange ? o.maximum : 1e6);
            box->setValue(o.value.toDouble());
            field.value = [box] { return QVariant(box->value()); };
            field.show = [box](const QVariant &v) { box->setValue(v.toDouble()); };
            editor = box;
        } else {
            auto *edit = new QLineEdit(o.value.toString(), content);
            field.value = [edit] { return QVariant(edit->text()); };
            field.show = [edit](const QVariant &v) { edit->setText(v.toString()); };
            editor = edit;
        }
        editor->setObjectName(o.name);
        editor->setToolTip(o.description);
        editor->setAccessibleName(o.title);
        // Inactive options are shown disabled but still kept as fields.
        editor->setEnabled(o.active);
        form->addRow(label, editor);
        // Compared with what the field showed, not with the device's value: a field may round it.
        field.initial = field.value();
        m_fields.append(field);
    }
    contentLayout->addStretch(1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *wholeArea = buttons->addButton(QStringLiteral("Вся область"), QDialogButtonBox::ActionRole);
    wholeArea->setObjectName(QStringLiteral("btnWholeArea"));
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, guarded([this] { btnOkClick(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(wholeArea, &QPushButton::clicked, this, guarded([this] { btnWholeAreaClick(); }));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
}

// Only shows the full area in the four geometry fields (tl-x, tl-y, br-x, br-y). Nothing reaches
// the device until OK sees them differ from their initial values. A device without these options
// sees no change.
void TScanOptionsDlg::btnWholeAreaClick()
{
    const QRectF full = m_device.fullArea();
    for (Field &f : m_fields) {
        if (f.name == QLatin1String("tl-x"))
            f.show(full.left());
        else if (f.name == QLatin1String("tl-y"))
            f.show(full.top());
        else if (f.name == QLatin1String("br-x"))
            f.show(full.right());
        else if (f.name == QLatin1String("br-y"))
            f.show(full.bottom());
    }
}

void TScanOptionsDlg::btnOkClick()
{
    // In the device's own order: a mode chosen first may open the options that follow it.
    for (const Field &f : m_fields) {
        const QVariant wanted = f.value();
        // QVariant comparison, so a type change with an equal value can still count as changed.
        if (wanted != f.initial)
            m_device.setOption(f.index, wanted);
    }
    accept();
}
