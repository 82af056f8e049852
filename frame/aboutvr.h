#pragma once
// The About box: the product's name and version, the link to the maker's
// home page, and "&Debug", which opens a new HTTP Responses window.
#include "ui_aboutvr.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

class TForm1;

class TAbout : public QDialog, public Ui::TAbout {
    Q_OBJECT
public:
    // The box is modal to its owner (the main window) only, so that an HTTP
    // Responses window opened from it can be used at once.
    explicit TAbout(TForm1 *owner);

    void BitBtn1Click(); // "Close"
    void BitBtn2Click(); // "Zentrova Web": the box stays open
    void Button1Click(); // "&Debug"

    // The picture at the top of the box, 265 x 89 pixels.
    static QPixmap picture();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TForm1 *const m_form;
};

// The About box while it is shown.
extern QPointer<TAbout> About;
