#pragma once

#include <QWidget>

#include <functional>

class QStackedWidget;
class QTabBar;

// A page control whose page changes made by the user are asked for first: canChange runs
// before the change and may refuse it, so a refused page is never shown. That holds for every
// way a tab can be chosen: a click, the keyboard, and a "press" through the accessibility
// interface (a screen reader, a test driver), which sets the tab bar's index directly.
// Changes made by the program (setCurrentIndex) are not asked for.
class PageControl final : public QWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    std::function<bool()> canChange;

    int addTab(QWidget *page, const QString &label);
    int count() const;
    int currentIndex() const;
    QWidget *currentWidget() const;
    QWidget *widget(int index) const;
    int indexOf(const QWidget *page) const;
    void setTabEnabled(int index, bool enabled);
    bool isTabEnabled(int index) const;
    QTabBar *tabBar() const;

    // The program's own change: not asked for.
    void setCurrentIndex(int index);
    void setCurrentWidget(QWidget *page);

    // Changes to the page as a click on its tab does: asks first. True when the page changed.
    bool requestPage(int index);

signals:
    void currentChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Bar;
    void barChanged(int index);
    void showPage(int index);

    Bar *m_bar;
    QStackedWidget *m_stack;
    bool m_programChange = false; // the bar's index is being set by the program or after asking
};
