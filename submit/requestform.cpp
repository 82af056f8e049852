// Building an engine's request from the Site Data page.
#include "frame/siterecord.h"
#include "frame/submitUnit.h"
#include "submit/enginerequest.h"

#include <QLineEdit>

EngineRequest TForm1::buildRequest(const QString &engine, int &categoryNumber, const QByteArray *content)
{
    SiteRecord record = siteRecord();
    SiteFields site = siteFieldsOf(record, url->text());
    // Fill-ins written before an error stay on the page, as typed values would.
    auto writeBack = [&] {
        takeFillIns(site, record);
        showChangedSiteFields(record);
    };
    try {
        EngineRequest request = buildEngineRequest(engineDataFilePath(basedir, engine), engine, site,
                                                   descline, categoryNumber, implementer, content);
        writeBack();
        return request;
    } catch (...) {
        writeBack();
        throw;
    }
}
