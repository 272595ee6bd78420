#pragma once

#include "publish/Exhibition.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QCheckBox;
class QWidget;
class TDBMod;

namespace store {
class Dataset;
}

// The exhibition wizard: title and folder, image sizes, layout; three pages shown one at a time.
// "Создать" on the last page closes it with the OK result.
class TGalleryForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TGalleryForm)
public:
    explicit TGalleryForm(QWidget *parent = nullptr);

    // The folder the exhibition's own folder is made in: the user's documents folder.
    QString BaseFolder;
    int PageIndex = 0;

    QWidget *Panel4;
    QLabel *Image1;
    QWidget *pnHolder;
    QWidget *Panel1, *Panel2, *Panel3;
    QLineEdit *edTitle, *edFolder;
    QPushButton *btnBrowse;
    QSpinBox *edWidth, *edHeight, *edTnWidth, *edTnHeight, *edPerRow, *edRowsPerPage;
    QCheckBox *chbSingle;
    QPushButton *btnPrev, *btnNext, *btnCancel;

    void FormShow();
    void edTitleChange();
    void btnBrowseClick();
    void btnNextClick();
    void btnPrevClick();
    void UpdatePages();

    // The exhibition the fields describe.
    ExhibitionParams params() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *createTitlePage();
    QWidget *createSizesPage();
    QWidget *createLayoutPage();
    QLabel *createPicture();
};

namespace publish {

// The closing message of a run: the folder, what was made, the documents left out.
QString exhibitionDoneMessage(const QString &folder, const ExhibitionReport &made);

// The selection window's "На сайт": the wizard, then the exhibition of docs written under the
// wait window, then the closing message naming the folder, which offers to open the first page
// in the browser. An error reaches the caller after the wait window is hidden, and nothing is
// opened then.
void RunExhibitionWizard(QWidget *parent, TDBMod &db, const store::Dataset &docs);

} // namespace publish
