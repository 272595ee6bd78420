#pragma once

#include <QDialog>

// The about box: picture, product name, version and release date.
class TAboutFrm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAboutFrm)
public:
    explicit TAboutFrm(QWidget *parent = nullptr);
};

// The program's version and release date as the about box shows them.
QString versionLine();
