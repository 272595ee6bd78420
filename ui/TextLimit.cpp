/*
 * Attaches a textChanged handler that cuts the document back to maxLength whenever it grows past
 * it.
 */
#include "ui/TextLimit.h"

#include <QPlainTextEdit>
#include <QTextCursor>

void limitTextLength(QPlainTextEdit *edit, int maxLength)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxLength] {
        QTextDocument *document = edit->document();
        // characterCount() includes the document's final paragraph separator.
        const int length = document->characterCount() - 1; // without the closing paragraph mark
        if (length <= maxLength)
            return;
        const int excess = length - maxLength;
        QTextCursor cursor = edit->textCursor();
        const int end = cursor.position();
        // Example: limit 10, length 14, cursor at 12 removes positions 8 to 12, the four
        // characters just entered. The removal emits textChanged again, but the length then fits.
        if (end >= excess) {
            // What was just typed or pasted ends at the cursor.
            cursor.setPosition(end - excess);
            cursor.setPosition(end, QTextCursor::KeepAnchor);
        } else {
            // The cursor lies too near the start to mark the new text, so everything past the
            // limit is cut.
            cursor.setPosition(maxLength);
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        }
        cursor.removeSelectedText();
        edit->setTextCursor(cursor);
    });
}
