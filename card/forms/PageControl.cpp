#include "card/forms/PageControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

class PageControl::Bar final : public QTabBar
{
public:
    explicit Bar(PageControl *owner) : QTabBar(owner), m_owner(owner) {}

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        const int index = tabAt(event->position().toPoint());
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
            int index = event->key() == Qt::Key_Home ? 0
                        : event->key() == Qt::Key_End ? count() - 1
                                                      : currentIndex() + step;
            while (index >= 0 && index < count() && !isTabEnabled(index))
                index += event->key() == Qt::Key_End ? -1 : event->key() == Qt::Key_Home ? 1 : step;
            if (index >= 0 && index < count())
                m_owner->requestPage(index);
            event->accept();
            return;
        }
        QTabBar::keyPressEvent(event);
    }
    void wheelEvent(QWheelEvent *event) override { event->ignore(); }

private:
    PageControl *m_owner;
};

PageControl::PageControl(QWidget *parent) : QTabWidget(parent) { setTabBar(new Bar(this)); }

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

void PageControl::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Tab and Ctrl+Shift+Tab, as the tab widget offers them, but asked first.
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const int step = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier) ? -1 : 1;
        int index = currentIndex();
        for (int i = 0; i < count(); ++i) {
            index = (index + step + count()) % count();
            if (isTabEnabled(index))
                break;
        }
        requestPage(index);
        event->accept();
        return;
    }
    QTabWidget::keyPressEvent(event);
}
