#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// Everything a form asks the user goes through this interface: the program uses the Qt
// dialogs, tests install a scripted answerer.
class Dialogs
{
public:
    enum class Icon { None, Information, Warning, Error, Question };

    virtual ~Dialogs() = default;

    // A box with the given buttons; returns the button pressed (the escape button when closed).
    virtual QMessageBox::StandardButton messageBox(const QString &text, const QString &caption, Icon icon,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) = 0;
    // File dialogs return an empty text when cancelled. filter is a Qt filter list (";;").
    virtual QString openFile(QWidget *parent, const QString &caption, const QString &dir,
                             const QString &filter, QString *selectedFilter = nullptr) = 0;
    virtual QStringList openFiles(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter) = 0;
    // The open dialog of a picture to make a document from. It lists folders as the folder
    // import does, so a file whose name was written on Windows can be chosen too; the path
    // returned reads as shown, and images::findSourceFile finds the file by it. F1 in it shows
    // the help page helpTopic of the program folder.
    virtual QString openImageFile(QWidget *parent, const QString &caption, const QString &filter, int helpTopic,
                                  const QString &programDir) = 0;
    virtual QString saveFile(QWidget *parent, const QString &caption, const QString &fileName,
                             const QString &filter, QString *selectedFilter = nullptr) = 0;
    virtual QString folder(QWidget *parent, const QString &caption, const QString &dir) = 0;
    // Returns the preset text when cancelled, so a cancelled box never yields an empty name.
    virtual QString inputBox(const QString &caption, const QString &prompt, const QString &preset) = 0;
    // The printer setup dialog; false when cancelled.
    virtual bool printerSetup(QWidget *parent, QPrinter &printer) = 0;

    // A box with the OK button alone.
    void message(const QString &text, const QString &caption, Icon icon = Icon::None)
    {
        messageBox(text, caption, icon, QMessageBox::Ok, QMessageBox::Ok);
    }
    // Yes/No; true for Yes. A question that deletes something passes No as the default, so
    // Enter never deletes.
    bool confirm(const QString &text, const QString &caption, Icon icon = Icon::Question,
                 QMessageBox::StandardButton defaultButton = QMessageBox::Yes)
    {
        return messageBox(text, caption, icon, QMessageBox::Yes | QMessageBox::No, defaultButton)
               == QMessageBox::Yes;
    }

    // A save dialog's name with the chosen type's extension: appended unless the name already
    // ends with one of the extensions the filter list offers, so a dot inside the name (the
    // sheet in "Ф.12.Оп.3.Д.45.Л.2") is never taken for an extension. selectedFilter empty: the
    // list's first filter.
    static QString withFilterExtension(const QString &fileName, const QString &filter,
                                       const QString &selectedFilter);

    // The process's answerer: the Qt one unless another was installed.
    static Dialogs &instance();
    // Installs an answerer owned by the caller; nullptr restores the Qt one.
    static void install(Dialogs *dialogs);
};

// The Qt dialogs.
class QtDialogs final : public Dialogs
{
public:
    QMessageBox::StandardButton messageBox(const QString &text, const QString &caption, Icon icon,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton) override;
    QString openFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter,
                     QString *selectedFilter) override;
    QStringList openFiles(QWidget *parent, const QString &caption, const QString &dir,
                          const QString &filter) override;
    QString openImageFile(QWidget *parent, const QString &caption, const QString &filter, int helpTopic,
                          const QString &programDir) override;
    QString saveFile(QWidget *parent, const QString &caption, const QString &fileName, const QString &filter,
                     QString *selectedFilter) override;
    QString folder(QWidget *parent, const QString &caption, const QString &dir) override;
    QString inputBox(const QString &caption, const QString &prompt, const QString &preset) override;
    bool printerSetup(QWidget *parent, QPrinter &printer) override;
};
