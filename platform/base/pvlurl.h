#pragma once
// The browser link: opens a web address in the user's default web browser.
//
//   TpvlUrl *link = ...;            // one per window that opens addresses
//   link->setUrl(address);
//   link->Open();                // returns at once, the browser starts on its own
//
// Open() starts the desktop's opener (`xdg-open`, looked up on PATH) with
// the address as its one argument, without a shell and without waiting for
// it. When no opener is found nothing happens; when it cannot be started,
// Open() raises Exception "Couldn't launch default browser" (shown in the
// error box by the handler guard).
#include <QObject>
#include <QString>

class TpvlUrl : public QObject {
    Q_OBJECT
public:
    explicit TpvlUrl(QObject *parent = nullptr);

    QString Url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }

    // Opens Url in the default web browser (see above).
    void Open();

    // The program started for an address, found on PATH; empty when there is none.
    static QString opener();
    // The error raised when the opener cannot be started.
    static QString launchFailedMessage();

private:
    QString m_url;
};
