/*
 * Puts a tab bar above a page stack and asks canChange before any page change the user makes.
 * Clicks and arrow keys on the bar, and Ctrl+Tab on the control, go through requestPage, which
 * asks first and then calls setCurrentIndex. An index the bar takes any other way reaches
 * barChanged, which asks afterwards and puts the bar back if the change is refused.
 * m_programChange tells barChanged that a move is already allowed, and showPage is the one place
 * that switches the stack and emits currentChanged.
 */
#include "card/forms/PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWheelEvent>

// Clicks and keys ask before the bar moves, so a refused tab never shows as chosen.
class PageControl::Bar final : public QTabBar
{
public:
    explicit Bar(PageControl *owner) : QTabBar(owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = tabAt(event->position().toPoint());
        // Only a left click on a different tab goes through requestPage, and the event is accepted
        // so the base bar never switches by itself; other presses keep the bar's default handling.
        if (event->button() == Qt::LeftButton && index >= 0 && index != currentIndex()) {
            m_owner->requestPage(index);
            event->accept();
            return;
        }
        QTabBar::mousePressEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right || event->key() == Qt::Key_Home
            || event->key() == Qt::Key_End) {
            const int step = event->key() == Qt::Key_Left ? -1 : 1;
            // Home starts at the first tab and walks forward past disabled ones, End starts at the
            // last and walks back, and Left or Right step once and keep going the same way. For
            // example, with four tabs, current 1 and tab 2 disabled, Right tries 2 and lands on 3.
            int index = event->key() == Qt::Key_Home ? 0
                        : event->key() == Qt::Key_End ? count() - 1
                                                      : currentIndex() + step;
            while (index >= 0 && index < count() && !isTabEnabled(index))
                index += event->key() == Qt::Key_End ? -1 : event->key() == Qt::Key_Home ? 1 : step;
            if (index >= 0 && index < count())
                m_owner->requestPage(index);
            // The key is accepted even when the walk runs off either end, so it never reaches the
            // base bar, which would move without asking.
            event->accept();
            return;
        }
        QTabBar::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

private:
    PageControl *m_owner;
};

PageControl::PageControl(QWidget *parent) : QWidget(parent), m_bar(new Bar(this)), m_stack(new QStackedWidget(this))
{
    m_bar->setObjectName(QStringLiteral("qt_tabwidget_tabbar"));
    m_bar->setDrawBase(true);
    m_bar->setExpanding(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(m_stack, 1);
    m_stack->setFrameShape(QFrame::StyledPanel);
    connect(m_bar, &QTabBar::currentChanged, this, &PageControl::barChanged);
}

int PageControl::addTab(QWidget *page, const QString &label)
{
    const int index = m_stack->addWidget(page);
    {
        // Inserting the first tab makes the bar choose it as current; the flag lets barChanged
        // show it without asking.
        const QScopedValueRollback program(m_programChange, true);
        m_bar->insertTab(index, label);
    }
    if (m_stack->count() == 1)
        showPage(0);
    return index;
}

int PageControl::count() const { return m_stack->count(); }
int PageControl::currentIndex() const { return m_stack->currentIndex(); }
QWidget *PageControl::currentWidget() const { return m_stack->currentWidget(); }
QWidget *PageControl::widget(int index) const { return m_stack->widget(index); }
int PageControl::indexOf(const QWidget *page) const { return m_stack->indexOf(page); }
void PageControl::setTabEnabled(int index, bool enabled) { m_bar->setTabEnabled(index, enabled); }
bool PageControl::isTabEnabled(int index) const { return m_bar->isTabEnabled(index); }
QTabBar *PageControl::tabBar() const { return m_bar; }

void PageControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    // The flag makes barChanged only show the page; showPage still follows because the bar emits
    // nothing when it already stands at index.
    const QScopedValueRollback program(m_programChange, true);
    m_bar->setCurrentIndex(index);
    showPage(index);
}

void PageControl::setCurrentWidget(QWidget *page) { setCurrentIndex(indexOf(page)); }

bool PageControl::requestPage(int index)
{
    if (index == currentIndex())
        return true;
    if (index < 0 || index >= count() || !isTabEnabled(index))
        return false;
    if (canChange && !canChange())
        return false;
    setCurrentIndex(index);
    return true;
}

void PageControl::barChanged(int index)
{
    if (m_programChange) {
        showPage(index);
        return;
    }
    // Chosen without asking (the accessibility interface sets the bar directly): ask now, and
    // put the bar back when the change is refused; the refused page was never shown.
    const int shown = currentIndex();
    bool allowed = false;
    {
        // The flag stays set while canChange runs, so a bar change that canChange makes itself is
        // shown rather than asked about again.
        const QScopedValueRollback program(m_programChange, true);
        allowed = !canChange || canChange();
    }
    if (allowed && index >= 0 && index < count()) {
        showPage(index);
        return;
    }
    // The signals are blocked so putting the bar back does not re-enter barChanged. The bar
    // returns to the stack's page, or to the one captured before asking when the stack has none.
    const QSignalBlocker quiet(m_bar);
    m_bar->setCurrentIndex(currentIndex() >= 0 ? currentIndex() : shown);
}

void PageControl::showPage(int index)
{
    if (index < 0 || index >= count() || index == m_stack->currentIndex())
        return;
    m_stack->setCurrentIndex(index);
    emit currentChanged(index);
}

void PageControl::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab (and Ctrl+PageDown, Ctrl+PageUp), as a tab widget offers them,
    // but asked first.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const int step = key == Qt::Key_Backtab || key == Qt::Key_PageUp || (event->modifiers() & Qt::ShiftModifier)
                             ? -1
                             : 1;
        int index = currentIndex();
        // The loop takes at most count steps and wraps both ways; for example, with three tabs,
        // current 0 and a backward step, (0 - 1 + 3) % 3 = 2. With no tabs it never runs, so there
        // is no modulo by zero, and requestPage(-1) matches currentIndex -1.
        for (int i = 0; i < count(); ++i) {
            index = (index + step + count()) % count();
            if (isTabEnabled(index))
                break;
        }
        requestPage(index);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
