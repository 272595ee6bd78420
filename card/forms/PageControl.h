#pragma once

#include <QTabBar>
#include <QTabWidget>

#include <functional>

// A page control whose page changes made by the user are asked for first: canChange runs
// before the change and may refuse it, so a refused page is never shown. Changes made by the
// program (setCurrentIndex) are not asked for.
class PageControl final : public QTabWidget
{
    Q_OBJECT
public:
    explicit PageControl(QWidget *parent = nullptr);

    std::function<bool()> canChange;

    // Changes to the page as a click on its tab does: asks first. True when the page changed.
    bool requestPage(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class Bar;
};
