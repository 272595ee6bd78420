#pragma once

#include <QImage>
#include <QObject>

class QEvent;
class TDBMod;
class TMainFrm;

// The main window's details panel, below or beside the list: the current document's author,
// place and annotation, and its thumbnail fitted to the picture panel (a click opens the
// viewer). The "Подробнее" menu places it at the bottom or at the side, or hides it. It builds
// the panel into the main window's fields (pnDetails, gbDetails, edAuthor, ..., imgPreview).
class DetailsPanel final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DetailsPanel)
public:
    explicit DetailsPanel(TMainFrm &form);

    // From then on the panel shows the current document of the data module's list.
    void connectDataModule(TDBMod &db);

    void showCurrentDetails();
    void ShowThumbnail();
    // Places the panel as the checked item of "Подробнее" says; with none checked it stays.
    void actRightExecute();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TDBMod &db() const;
    void createDetailsPanel();
    void arrangeDetailFields(bool side);
    void fitPreview();

    TMainFrm &m_form;
    QImage m_thumbnail; // the current document's, fitted to the picture panel when it resizes
};
