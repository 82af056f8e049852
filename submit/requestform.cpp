// Building an engine's request from the Site Data page.
#include "frame/submitUnit.h"
#include "platform/textboxes.h"
#include "submit/enginerequest.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

EngineRequest TForm1::buildRequest(const QString &engine, int &categoryNumber)
{
    QLineEdit *const keys[18] = {key1, key2, key3, key4, key5, key6, key7, key8, key9,
                                 key10, key11, key12, key13, key14, key15, key16, key17, key18};
    struct Pair { QLineEdit *edit; QString SiteFields::*field; };
    const Pair pairs[] = {
        {url, &SiteFields::url},         {title, &SiteFields::title},   {name, &SiteFields::name},
        {email, &SiteFields::email},     {company, &SiteFields::company}, {address, &SiteFields::address},
        {city, &SiteFields::city},       {state, &SiteFields::state},   {zip, &SiteFields::zip},
        {country, &SiteFields::country}, {phone, &SiteFields::phone},   {fax, &SiteFields::fax},
    };
    SiteFields site;
    for (const Pair &p : pairs)
        site.*p.field = p.edit->text();
    for (int i = 0; i < 18; ++i)
        site.keys[i] = keys[i]->text();
    site.descText = exactPlainText(desc);
    site.category = category->currentText();

    // Fill-ins written before an error stay on the page, as typed values would.
    auto writeBack = [&] {
        for (const Pair &p : pairs)
            if (p.edit->text() != site.*p.field)
                p.edit->setText(site.*p.field);
        for (int i = 0; i < 18; ++i)
            if (keys[i]->text() != site.keys[i])
                keys[i]->setText(site.keys[i]);
    };
    try {
        EngineRequest request = buildEngineRequest(engineDataFilePath(basedir, engine), engine, site,
                                                   descline, categoryNumber, implementer);
        writeBack();
        return request;
    } catch (...) {
        writeBack();
        throw;
    }
}
