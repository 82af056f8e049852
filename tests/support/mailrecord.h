#pragma once
// What the recording SMTP peer (tests/peers/smtpserver.py) took: one object
// per accepted message, with "from", "to" and "data" (the message's text).
#include "tests/support/peer.h"

#include <QJsonObject>
#include <QList>

QList<QJsonObject> receivedMessages(TestPeer &peer);
