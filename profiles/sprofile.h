#pragma once
// Save Site Profile: saves the Site Data page as a named profile and keeps
// the profile name list, the site address list and the profile index.
//
// Other code saves under a name without showing the dialog: create it, store
// it in `sitesave`, fill `profiles` with the profile name list and `webtext`
// with the site address list, put the record on the Site Data page (`url`
// included), set the text of `profiles` and call BitBtn1Click(), which raises
// an error instead of showing it.
#include "profiles/profiledialog.h"
#include "ui_sprofile.h"

#include <QPointer>

class Tsitesave : public TProfileDialog, public Ui::Tsitesave {
    Q_OBJECT
public:
    explicit Tsitesave(TForm1 *form, QWidget *parent = nullptr);

    // Save: the lists written whole, the record into the profile store, the
    // address mapped to the name in the profile index.
    void BitBtn1Click();
    void profilesDblClick();

protected:
    void FormShow() override;
};

// The Save Site Profile dialog in use.
extern QPointer<Tsitesave> sitesave;

// Whether an entry of the `profiles` list, or of the `webtext` list, of the
// dialog held in `sitesave` equals the text exactly.
bool profileinlist(const QString &name);
bool urlinlist(const QString &address);
