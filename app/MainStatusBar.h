#pragma once

#include <QObject>
#include <QString>

class TDBMod;
class TMainFrm;

// The main window's status bar: three panels, the first of which tells how many documents the
// list holds ("Документов: "), following every change of the listed rows; when the catalogue is
// on several servers, a label at the right names the one in use. It builds the bar into the main
// window's fields (sbStatus, sbPanels, sbServer).
class MainStatusBar final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainStatusBar)
public:
    explicit MainStatusBar(TMainFrm &form);

    // From then on the count follows the data module's list, and the server label its connection.
    void connectDataModule(TDBMod &db);

    void showDocumentCount();
    QString statusText() const;
    // Names the server in use when the catalogue is on several servers, and the one that was
    // lost, if any, with the time; empty on a single server.
    void showServerInUse(const QString &lost = {});

    // While the list's rows are chosen or sorted: the wait cursor, and the word in panel 1.
    static const QString kChoosing;
    static const QString kSorting;

private:
    void showBusy(const QString &word);
    void endBusy();

    TMainFrm &m_form;
    int m_busy = 0;
    QString m_panelBefore;
};
