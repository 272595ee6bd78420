#include "app/MainStatusBar.h"

#include "app/MainFrm.h"
#include "store/DBMod.h"

#include <QLabel>
#include <QStatusBar>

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
}

void MainStatusBar::connectDataModule(TDBMod &d)
{
    // Whoever changed the listed rows (a search, a filter, a deletion, a new row), the count
    // never tells of rows that are not there.
    connect(&d.myDocs, &store::Dataset::rowsReset, this, [this] { showDocumentCount(); });
    connect(&d.myDocs, &store::Dataset::rowInserted, this, [this] { showDocumentCount(); });
    connect(&d.myDocs, &store::Dataset::rowRemoved, this, [this] { showDocumentCount(); });
}

void MainStatusBar::showDocumentCount()
{
    const store::Dataset &docs = m_form.db().myDocs;
    m_form.sbPanels[0]->setText(QStringLiteral("Документов: ") + QString::number(docs.isOpen() ? docs.recordCount() : 0));
}

QString MainStatusBar::statusText() const { return m_form.sbPanels[0]->text(); }
