#include "app/MainStatusBar.h"

#include "app/MainFrm.h"
#include "store/DBMod.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QTime>

MainStatusBar::MainStatusBar(TMainFrm &form) : QObject(&form), m_form(form)
{
    setObjectName(QStringLiteral("MainStatusBar"));
    form.sbStatus = form.statusBar();
    form.sbStatus->setObjectName(QStringLiteral("sbStatus"));
    const int widths[3] = {250, 250, 50};
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel;
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        if (i == 2)
            panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        form.sbStatus->addWidget(panel);
        form.sbPanels[size_t(i)] = panel;
    }
    form.sbServer = new QLabel;
    form.sbServer->setObjectName(QStringLiteral("sbServer"));
    form.sbStatus->addPermanentWidget(form.sbServer);
}

void MainStatusBar::connectDataModule(TDBMod &d)
{
    // Whoever changed the listed rows (a search, a filter, a deletion, a new row), the count
    // never tells of rows that are not there.
    connect(&d.myDocs, &store::Dataset::rowsAboutToBeReset, this, [this] { showBusy(kChoosing); });
    connect(&d.myDocs, &store::Dataset::rowsReset, this, [this] {
        showDocumentCount();
        endBusy();
    });
    connect(&d.myDocs, &store::Dataset::rowsAboutToBeReordered, this, [this] { showBusy(kSorting); });
    connect(&d.myDocs, &store::Dataset::rowsReordered, this, [this] { endBusy(); });
    connect(&d.myDocs, &store::Dataset::rowInserted, this, [this] { showDocumentCount(); });
    connect(&d.myDocs, &store::Dataset::rowRemoved, this, [this] { showDocumentCount(); });
    connect(&d, &TDBMod::serverChanged, this, [this](const QString &lost) { showServerInUse(lost); });
    showServerInUse();
}

void MainStatusBar::showDocumentCount()
{
    const store::Dataset &docs = m_form.db().myDocs;
    m_form.sbPanels[0]->setText(QStringLiteral("Документов: ") + QString::number(docs.isOpen() ? docs.recordCount() : 0));
}

const QString MainStatusBar::kChoosing = QStringLiteral("Выборка документов, пожалуйста подождите...");
const QString MainStatusBar::kSorting = QStringLiteral("Сортировка, пожалуйста подождите...");

void MainStatusBar::showBusy(const QString &word)
{
    // Shown before the list knows how long it will take. The work that follows holds the event
    // loop, so the word is painted now where it may take long: on a server over the network, or
    // on a long list. A short list on this computer's own server is done before a person would
    // read it, and painting would cost it more than its own work.
    if (m_busy++ > 0)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QLabel *panel = m_form.sbPanels[1];
    m_panelBefore = panel->text();
    panel->setText(word);
    const TDBMod &db = m_form.db();
    constexpr int kLongList = 20000;
    if (db.MyServer.params().remote || (db.myDocs.isOpen() && db.myDocs.recordCount() >= kLongList))
        panel->repaint();
}

void MainStatusBar::endBusy()
{
    if (m_busy == 0 || --m_busy > 0)
        return;
    m_form.sbPanels[1]->setText(m_panelBefore);
    QApplication::restoreOverrideCursor();
}

QString MainStatusBar::statusText() const { return m_form.sbPanels[0]->text(); }

void MainStatusBar::showServerInUse(const QString &lost)
{
    const store::Connection &server = m_form.db().MyServer;
    if (store::serverList(server.params()).size() < 2) {
        m_form.sbServer->clear();
        return;
    }
    const QString now = store::addressText(server.currentServer());
    m_form.sbServer->setText(lost.isEmpty() ? QStringLiteral("Сервер: %1").arg(now)
                                            : QStringLiteral("Сервер: %1 (связь с %2 потеряна в %3)")
                                                  .arg(now, lost, QTime::currentTime().toString(QStringLiteral("HH:mm"))));
}
