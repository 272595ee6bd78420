/*
 * Reads the texts of the card's four named edits and hands them to the records checks, then shows
 * what those checks report through Dialogs.
 */
#include "card/forms/RequiredFields.h"

#include "ui/Dialogs.h"
#include "ui/Shared.h"
#include "store/RecordRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

QString editText(const QWidget *card, const char *name)
{
    // A null card, a missing edit, or a widget of any other type gives an empty string, which the
    // checks treat as an empty field.
    const QWidget *edit = card ? card->findChild<QWidget *>(QLatin1String(name)) : nullptr;
    if (const auto *line = qobject_cast<const QLineEdit *>(edit))
        return line->text();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(edit))
        return plain->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(edit))
        return rich->toPlainText();
    if (const auto *combo = qobject_cast<const QComboBox *>(edit))
        return combo->currentText();
    return {};
}

records::CardFields cardFields(const QWidget *card)
{
    return {editText(card, "edFond"), editText(card, "edOpis"), editText(card, "edUnit"),
            editText(card, "edTitle")};
}

} // namespace

bool CardOkCheck(QWidget *card)
{
    const std::optional<records::FieldProblem> problem = records::OkCheck(cardFields(card));
    if (!problem)
        return true;
    Dialogs::instance().message(problem->message, ui::applicationTitle());
    // The problem names its edit by objectName; when no such child exists, only the message is
    // shown.
    if (QWidget *edit = card ? card->findChild<QWidget *>(problem->field) : nullptr)
        edit->setFocus(Qt::OtherFocusReason);
    return false;
}

bool CheckRequiredFields(QWidget *card, bool Silent)
{
    const QStringList missing = records::MissingRequiredFields(cardFields(card));
    if (missing.isEmpty())
        return true;
    // Silent still returns false, for callers that only need the answer.
    if (!Silent)
        Dialogs::instance().message(records::MissingFieldsText(missing), records::kMissingFieldsCaption,
                                    Dialogs::Icon::Warning);
    return false;
}
