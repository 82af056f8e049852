/*
 * Runs a peer script under python3 and waits for its port line, keeping any output that follows
 * that line in m_out. output() adds whatever stdout holds since then. stop() asks the process to
 * end and kills it if it has not ended after three seconds; the destructor calls it.
 */
#include "tests/support/peer.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

QString peersDir() { return QStringLiteral(VEXLOR_PEERS_DIR); }

TestPeer::TestPeer(const QString &script, const QStringList &args)
{
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.setProgram(QStringLiteral("/usr/bin/python3"));
    // -u keeps Python from buffering stdout, so each line reaches the test as soon as the script
    // prints it.
    m_proc.setArguments(QStringList{QStringLiteral("-u"), peersDir() + QLatin1Char('/') + script} + args);
    m_proc.start();
    if (!m_proc.waitForStarted(kHangMs)) {
        ADD_FAILURE() << "peer " << script.toStdString() << " did not start";
        return;
    }
    QElapsedTimer t;
    t.start();
    QByteArray buf;
    while (t.elapsed() < kHangMs) {
        // Gives up early only when nothing arrived and the process is no longer running; otherwise
        // it keeps waiting up to kHangMs.
        if (!m_proc.waitForReadyRead(200) && m_proc.state() != QProcess::Running)
            break;
        buf += m_proc.readAllStandardOutput();
        const int nl = buf.indexOf('\n');
        if (nl >= 0) {
            const QByteArray first = buf.left(nl).trimmed();
            if (first.startsWith("PORT "))
                m_port = first.mid(5).toInt();
            // Bytes already read past the first line become the start of output() and are not
            // lost.
            m_out = QString::fromUtf8(buf.mid(nl + 1));
            break;
        }
    }
    if (m_port == 0)
        ADD_FAILURE() << "peer " << script.toStdString() << " reported no port: "
                      << m_proc.readAllStandardError().toStdString();
}

TestPeer::~TestPeer() { stop(); }

QString TestPeer::output()
{
    if (m_proc.state() == QProcess::Running)
        m_proc.waitForReadyRead(50);
    m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
    return m_out;
}

void TestPeer::stop()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.terminate();
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }
}
