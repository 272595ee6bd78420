#pragma once

#include <QMainWindow>

class TDBMod;

// The main window.
class TMainFrm final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainFrm)
public:
    explicit TMainFrm(QWidget *parent = nullptr);

    // The navigator position.
    QString CurrentFond;
    QString CurrentOpis;
    QString CurrentUnit;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TDBMod &db() const;
    bool m_shown = false;
    bool m_closing = false; // start-up failed: the window closes without storing its layout
};
