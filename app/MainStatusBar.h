#pragma once

#include <QObject>
#include <QString>

class TDBMod;
class TMainFrm;

// The main window's status bar: three panels, the first of which tells how many documents the
// list holds ("Документов: "), following every change of the listed rows. It builds the bar into
// the main window's fields (sbStatus, sbPanels).
class MainStatusBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainStatusBar)
public:
    explicit MainStatusBar(TMainFrm &form);

    // From then on the count follows the data module's list.
    void connectDataModule(TDBMod &db);

    void showDocumentCount();
    QString statusText() const;

private:
    TMainFrm &m_form;
};
