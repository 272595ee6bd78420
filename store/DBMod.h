#pragma once

#include "images/CodecParams.h"
#include "store/Connection.h"
#include "store/Dataset.h"

#include <QDate>
#include <QObject>
#include <QString>

#include <functional>

class IniFile;
class QStandardItem;
class QStandardItemModel;

// The data module: the catalogue connection, the shared datasets and the settings of the run.
class TDBMod final : public QObject
{
    Q_OBJECT
public:
    // What start-up asks of the windows: the server parameters dialog (true when it left an
    // open connection) and the display of an error that stops the start.
    struct StartupUi
    {
        std::function<bool()> askServerParameters;
        std::function<void(const QString &)> showError;
        // Runs long work with a notice telling the user to wait.
        std::function<void(const QString &message, const std::function<void()> &work)> whileWaiting;
        // Tells of a fault the start goes on past.
        std::function<void(const QString &)> showWarning;
    };

    // programDir: the program folder (the executable's when empty).
    explicit TDBMod(const QString &programDir = {}, QObject *parent = nullptr);
    ~TDBMod() override;

    // Reads the configuration, starts the embedded server, connects (asking for the server
    // parameters when that fails), loads the settings rows and sets the codec parameters.
    void DataModuleCreate(const StartupUi &ui);

    // The program's files with a trailing "/": schema/, templates/ and help/ are read from it.
    // The executable's folder, or /usr/share/talvira/ when installed.
    QString ProgramDir;
    // Where data/ and Vorlan.ini live: the program folder, or the user's own data and
    // configuration folders when the program is installed or its folder cannot be written.
    QString DataHome;
    QString ConfigHome;
    QString iniPath() const { return ConfigHome + QStringLiteral("Vorlan.ini"); }
    QString dataDir() const { return DataHome + QStringLiteral("data"); }
    QString schemaPath() const { return ProgramDir + QStringLiteral("schema/install_db.sql"); }
    QString templatesDir() const { return ProgramDir + QStringLiteral("templates/"); }

    bool ConnectFailed = false;
    QString AccessPassword;
    quint8 ImageFormat = 0;  // 0 JPEG, 1 JPEG 2000, 2 TIFF
    quint8 ImageQuality = 0; // 50..100 once the settings are read
    QDate StartDate;
    quint16 TransitionType = 1;
    bool RandomTransition = false; // TransitionType above 25
    CodecParams codec;

    store::Connection MyServer;
    store::Dataset myDocs;
    store::Dataset myPhotos;
    store::Dataset MyThumbs;
    store::Dataset myHistory;
    store::Dataset myTopics;
    store::Dataset MyUnits;
    store::Dataset MyTemp;

    // Inserts or replaces one settings row.
    void SaveSetting(const QString &name, const QString &value);
    // Stores the quality and applies it to the codec parameters; nothing when it is unchanged.
    void SetImageQuality(quint8 quality);

    // The run's access mode: false (editing) unless the login chose view-only. Every window that
    // offers a command that writes asks this before it enables the command.
    bool isViewOnly() const { return m_viewOnly; }
    // Switches the run to view-only: the documents, images and publications datasets refuse
    // every change from now on, and viewOnlySet() tells the windows.
    void EnterViewOnly();
    // Back to editing (the password was given): the datasets take changes again, and
    // viewOnlySet() tells the windows.
    void LeaveViewOnly();

    // Reads the [MySQL] section into the connection parameters.
    void readConnectionParams(const IniFile &ini);
    void writeConnectionParams(IniFile &ini) const;
    void LoadSettings();

    // ---- document records (the rules every documents row obeys)

    // Appends a new row to myDocs and leaves it in insert state, nothing saved. CopyBase copies
    // the current row's shelf mark with the next sheet; CopyAll (which implies CopyBase) also
    // the title, date, author, place, topics and media type. Annotation, notes, frame count,
    // "Ед. учёта" and the storage place are never copied.
    void NewDocument(bool CopyBase, bool CopyAll);
    // myDocs' save hook: fills absent shelf-mark parts, composes the exact date, derives the sort
    // keys. Refuses an impossible date with "Invalid argument to date encode", the row kept as
    // it was.
    void myDocsBeforePost();
    // Deletes the current document with its image and publications. A row being inserted is only
    // dropped; an empty list is left alone.
    void DeleteDocument();
    // myDocs' delete hook: removes the photos and publications rows of the current document.
    void myDocsBeforeDelete();
    // The card's caption for the current row.
    QString DocumentTitle() const;

    // ---- the topic tree (table topics, read through myTopics)

    // Rebuilds the model with the top-level topics, each with a placeholder child.
    void FillTopicRoots(QStandardItemModel &tree);
    // Reads a node's children on its first expansion; nothing when they are already there (or
    // the node is a placeholder).
    void FillTopicChildren(QStandardItem *node);
    // Returns the new topic's id.
    int AddTopic(const QString &name, int parentId);
    // Removes the topic and its direct children (documents keep their topic lists; deeper rows
    // stay in the table, out of the tree). Id 0 is refused: it is the top level, never a topic.
    void DeleteTopic(int id);
    bool RenameTopic(int id, const QString &name);
    // The names of the current document's topics, each followed by "; ".
    QString TopicListText();

signals:
    // The current document changed (the documents dataset scrolled).
    void documentScrolled();
    // The run has just become view-only, or editing again: isViewOnly() tells which.
    void viewOnlySet();
    // The connection to the catalogue's server `lost` broke and was opened again on the server
    // `now`, another one of the list (both as "host:port").
    void serverChanged(const QString &lost, const QString &now);

private:
    // Connects (unless the dialog left the connection open), checks that the database is a
    // whole catalogue and reads its settings. On any failure the connection is closed and the
    // settings keep their initial values; the error is shown only after the dialog.
    bool openCatalogue(bool afterDialog, const std::function<void(const std::exception &)> &show);
    // Brings a catalogue made by an earlier version up to today's indexes and keys.
    void upgradeCatalogue(const StartupUi &ui);
    // On a server: a catalogue unfit for a cluster is told of, and not opened on a cluster node.
    void checkClusterFitness(const StartupUi &ui);
    void resetSettings();

    bool m_viewOnly = false;
};
