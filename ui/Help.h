#pragma once

#include <QDialog>
#include <QString>
#include <QTextBrowser>

#include <functional>

class QAction;
class QPushButton;

// The help page of a context number: help/<number>.html in the program folder.
QString helpPagePath(const QString &programDir, int topic);

// The pages of help/ as the program's own browser shows them: links between pages are followed
// here, links to the web go to the desktop's browser, and a page that is missing is reported
// by name instead of showing an empty window.
class THelpBrowser final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit THelpBrowser(QWidget *parent = nullptr);

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;
};

// The help window: one per window that opens it, reused by the next F1 there. It belongs to
// that window, so a modal dialog's help can be read and scrolled while the dialog is open.
class THelpFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(THelpFrm)
public:
    explicit THelpFrm(QWidget *parent = nullptr);

    // Shows the page, a file of help/. Throws Error naming the page when there is none.
    void showPage(const QString &path);

    THelpBrowser *tbPage;
    QPushButton *btnBack;
    QPushButton *btnForward;
    QPushButton *btnContents;

private:
    QString m_contents; // help/index.html of the first page shown
};

// Shows the page of a context number in the help window of the window `from` belongs to (the
// open modal dialog, when there is one). Throws Error naming the page when it is missing.
THelpFrm *showHelpTopic(QWidget *from, const QString &programDir, int topic);

// F1 anywhere in `window` shows the page of its context number, which the window also carries
// as its "HelpContext" property. programDir gives the program folder at the moment of the key.
QAction *addHelpKey(QWidget *window, int topic, std::function<QString()> programDir);
