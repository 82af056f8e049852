// The trace of HTTP1's replies in the newest HTTP Responses window, while
// debugging is on.
#include "frame/debugform.h"
#include "frame/submitUnit.h"
#include "platform/base/http.h"
#include "platform/ui/guard.h"

#include <QApplication>
#include <QStringDecoder>

namespace {

const QString kRule = QString(32, QLatin1Char('='));

// The reply being traced: one decoder across its pieces, so that a character
// split between two pieces comes out whole. HTTP1 carries one reply at a time.
struct ReplyTrace {
    QStringDecoder decoder;
    bool started = false; // the decoder belongs to the reply under way
};
ReplyTrace replyTrace;

void appendTrace(const QString &text)
{
    if (debugfrm)
        debugfrm->debuglist->appendPlainText(text);
}

} // namespace

QString traceShownText(const QString &piece)
{
    if (piece.size() <= kTraceLineChars)
        return piece;
    QString shown;
    const QStringView text(piece);
    qsizetype start = 0;
    for (;;) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const qsizetype length = end - start;
        if (length <= kTraceLineChars) {
            shown += text.mid(start, length);
        } else {
            qsizetype kept = kTraceLineChars;
            if (text.at(start + kept - 1).isHighSurrogate())
                --kept; // a character is shown whole or not at all
            shown += text.mid(start, kept);
            qsizetype rest = 0; // characters, a surrogate pair counting once
            for (qsizetype i = start + kept; i < end; ++i)
                rest += text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate() ? 0 : 1;
            shown += rest == 1 ? QStringLiteral(" [... 1 more character of this line not shown]")
                               : QStringLiteral(" [... %1 more characters of this line not shown]").arg(rest);
        }
        if (end == text.size())
            return shown;
        shown += QLatin1Char('\n');
        start = end + 1;
    }
}

void TForm1::wireTraceHandlers()
{
    connectGuarded(HTTP1, &THTTP::OnStartTransfer, this, &TForm1::HTTP1StartTransfer);
    connectGuarded(HTTP1, &THTTP::OnTransfer, this,
                   [this](qint64 bytes, const QByteArray &text) { HTTP1Transfer(bytes, text); });
    connectGuarded(HTTP1, &THTTP::OnEndTransfer, this, &TForm1::HTTP1EndTransfer);

    // The trace windows go with the main window.
    connect(this, &QObject::destroyed, qApp, [] { Tdebugfrm::destroyAll(); });
}

void TForm1::HTTP1StartTransfer()
{
    if (!debugflag)
        return;
    replyTrace.started = false;
    appendTrace(kRule);
}

void TForm1::HTTP1Transfer(qint64 bytesTransferred, const QByteArray &text)
{
    Q_UNUSED(bytesTransferred);
    if (!debugflag)
        return;
    // The reply's encoding is taken from its first piece (byte-order mark or
    // the page's declared character set), UTF-8 otherwise.
    if (!replyTrace.started) {
        replyTrace.decoder = QStringDecoder::decoderForHtml(text);
        if (!replyTrace.decoder.isValid())
            replyTrace.decoder = QStringDecoder(QStringDecoder::Utf8);
        replyTrace.started = true;
    }
    QString piece = replyTrace.decoder.decode(text);
    piece.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    piece.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    appendTrace(traceShownText(piece));
}

void TForm1::HTTP1EndTransfer()
{
    if (!debugflag)
        return;
    replyTrace.started = false;
    appendTrace(QStringLiteral("DONE"));
    appendTrace(kRule);
}
