#pragma once
// A result page of about `size` bytes in Infoseek's markup: a result marker
// and a link per result, the site www.mysite.com not on the page.
#include <QByteArray>

inline QByteArray infoseekResultPage(qsizetype size)
{
    QByteArray page = "<html><head><title>Search results</title></head><body>\r\n<table>\r\n";
    for (int n = 1; page.size() < size; ++n) {
        page += "<tr><td valign=top><b>" + QByteArray::number(100 - n % 100) + "%</b> <a href=\"http://www.site"
                + QByteArray::number(n) + ".example.com/pages/topic-" + QByteArray::number(n % 977)
                + "/index.html\">Result title number " + QByteArray::number(n)
                + "</a><br>\r\n<font size=-1>A short description of the page, as the engine shows it "
                  "under each link, with a few more words.</font><br>\r\n<font size=-1 color=green>"
                  "www.site"
                + QByteArray::number(n) + ".example.com/pages/ - 12K</font></td></tr>\r\n";
    }
    return page + "</table>\r\n</body></html>\r\n";
}
