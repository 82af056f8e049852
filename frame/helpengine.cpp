/*
 * Maps a help file name to its HTML document, builds a file address with the topic's anchor, and
 * hands it to a browser link to open. It also formats the two home-page addresses from a bare host
 * name.
 */
#include "frame/helpengine.h"
#include "platform/base/exceptions.h"
#include "platform/base/pvlurl.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString helpDocumentPath(const QString &baseFolder, const QString &helpFile)
{
    const QFileInfo named(helpFile);
    // completeBaseName drops only the last suffix: "Name.hlp" gives "Name.htm", and "a.b.hlp"
    // gives "a.b.htm".
    const QString document = named.completeBaseName() + QStringLiteral(".htm");
    if (named.isAbsolute())
        return named.dir().filePath(document);
    // A relative name with folders loses them: "sub/Name.hlp" still gives <base>/help/Name.htm.
    return QDir(baseFolder).filePath(QStringLiteral("help/") + document);
}

QString helpTopicAnchor(int topic) { return QStringLiteral("topic%1").arg(topic); }

QString helpAddress(const QString &documentPath, int topic)
{
    // Made absolute first, so a relative document path resolves against the current folder and
    // yields a full file address.
    QUrl url = QUrl::fromLocalFile(QFileInfo(documentPath).absoluteFilePath());
    // Topic 0 or below adds no fragment, so the browser opens the document's top.
    if (topic > 0)
        url.setFragment(helpTopicAnchor(topic));
    return url.toString(QUrl::FullyEncoded);
}

void showHelp(TpvlUrl *link, const QString &baseFolder, const QString &helpFile, int topic)
{
    if (helpFile.isEmpty())
        return;
    const QString document = helpDocumentPath(baseFolder, helpFile);
    // isFile is false for a missing path and for a folder of that name; the error shows the path
    // with native separators.
    if (!QFileInfo(document).isFile())
        throw Exception(QStringLiteral("Cannot find the help file \"%1\".").arg(QDir::toNativeSeparators(document)));
    link->setUrl(helpAddress(document, topic));
    link->Open();
}

QString makerHomePageAddress(const QString &makerHost)
{
    return QStringLiteral("http://") + makerHost + QStringLiteral("/home.htm");
}

QString productHomePageAddress(const QString &makerHost)
{
    return QStringLiteral("http://") + makerHost + QStringLiteral("/vexlor/home.htm");
}
