#pragma once
// Save Batch List: saves the sites-to-submit list under a name.
#include "profiles/profiledialog.h"
#include "ui_savebatchlist.h"

#include <QPointer>

class Tsavebatch : public TProfileDialog, public Ui::Tsavebatch {
    Q_OBJECT
public:
    explicit Tsavebatch(TForm1 *form);

    // Save: the batch name list written whole (the name added when new), the
    // sites-to-submit list written to the batch list of the name.
    void BitBtn1Click();

protected:
    void FormShow() override;
};

extern QPointer<Tsavebatch> savebatch;

// Whether an entry of the `profiles` list of the dialog held in `savebatch`
// equals the name exactly.
bool batchinlist(const QString &name);
