#pragma once
// Load Batch List: replaces the sites-to-submit list with a saved batch list.
#include "profiles/profiledialog.h"
#include "ui_loadbatchlist.h"

#include <QPointer>

class Tloadbatch : public TProfileDialog, public Ui::Tloadbatch {
    Q_OBJECT
public:
    explicit Tloadbatch(TForm1 *form);

    // Load: the sites-to-submit list cleared, then filled from the batch list
    // of the name in `toloadlist` (an error when that file cannot be read
    // leaves the list empty).
    void BitBtn1Click();
    void toloadlistDblClick();

protected:
    void FormShow() override;
};

extern QPointer<Tloadbatch> loadbatch;
