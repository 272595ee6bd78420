#pragma once

// TEMPORARY STAND-IN: the record rules and the topic store are being built on another branch.
// These minimal versions let the card and the topic chooser run until that work is merged;
// this file is removed then and the calls go to the data module's own operations.

#include <QImage>
#include <QString>

class QStandardItem;
class TDBMod;

namespace standin {

void NewDocument(TDBMod &db, bool CopyBase, bool CopyAll);
QString DocumentTitle(TDBMod &db);
QString TopicListText(TDBMod &db);
// Spaces removed; the fond upper case, the inventory and unit lower case.
QString shelfMarkNormalForm(const QString &text, bool upperCase);

void FillTopicRoots(TDBMod &db, QStandardItem *root);
void FillTopicChildren(TDBMod &db, QStandardItem *node);
quint16 AddTopic(TDBMod &db, const QString &name, quint16 parentId);
void DeleteTopic(TDBMod &db, quint16 id);
bool RenameTopic(TDBMod &db, quint16 id, const QString &name);

// Images (built on the images branch).
QImage GetThumbnail(TDBMod &db);
void StoreImageFile(TDBMod &db, const QString &file);
void SaveImageToFile(TDBMod &db, const QString &file);
QImage decodeImage(const QByteArray &data);

} // namespace standin
