#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <optional>

// The application's font at another point size for as long as the object lives.
class ScopedFontSize
{
public:
    explicit ScopedFontSize(int points) : m_saved(QApplication::font())
    {
        QFont font = m_saved;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~ScopedFontSize() { QApplication::setFont(m_saved); }
    ScopedFontSize(const ScopedFontSize &) = delete;
    ScopedFontSize &operator=(const ScopedFontSize &) = delete;

private:
    QFont m_saved;
};

// The texts a window shows cut short or run into a neighbour: each visible label, check box and
// radio button narrower than its text needs, and each two labels of one parent that overlap or
// touch side by side. Empty when every text reads whole.
inline QStringList cutOrCrowdedTexts(const QWidget &root)
{
    QStringList faults;
    const auto textOf = [](const QWidget *w) {
        if (const auto *l = qobject_cast<const QLabel *>(w))
            return l->text();
        // A tool button that shows only its icon shows no text.
        if (const auto *t = qobject_cast<const QToolButton *>(w);
            t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
            return QString();
        if (const auto *b = qobject_cast<const QAbstractButton *>(w))
            return b->text();
        return QString();
    };
    QList<const QWidget *> shown;
    for (const QWidget *w : root.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&root) || textOf(w).isEmpty())
            continue;
        const auto *label = qobject_cast<const QLabel *>(w);
        if (label && (label->wordWrap() || !label->pixmap().isNull()))
            continue;
        if (!label && !qobject_cast<const QAbstractButton *>(w))
            continue;
        shown << w;
        if (w->width() < w->minimumSizeHint().width() || w->width() < w->sizeHint().width() - 1)
            faults << QStringLiteral("cut: %1 «%2» %3 < %4")
                          .arg(w->objectName(), textOf(w))
                          .arg(w->width())
                          .arg(w->sizeHint().width());
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QWidget *a = shown[i];
            const QWidget *b = shown[j];
            if (a->parentWidget() != b->parentWidget())
                continue;
            // Side by side on one line, with less than a blank between them.
            const QRect ra = a->geometry();
            const QRect rb = b->geometry();
            const bool sameLine = ra.top() < rb.bottom() && rb.top() < ra.bottom();
            const int gap = ra.left() <= rb.left() ? rb.left() - ra.right() - 1 : ra.left() - rb.right() - 1;
            if (sameLine && gap < a->fontMetrics().horizontalAdvance(QLatin1Char(' ')))
                faults << QStringLiteral("crowded: «%1» «%2» gap %3").arg(textOf(a), textOf(b)).arg(gap);
        }
    return faults;
}
