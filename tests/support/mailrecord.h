#pragma once
// What an SMTP peer (tests/peers/smtpserver.py, smtpscript.py) took: one
// object per accepted message, with "from", "to" and "data" (the message's
// text).
#include "tests/support/peer.h"

#include <QJsonObject>
#include <QList>

QList<QJsonObject> receivedMessages(TestPeer &peer);

// Lets the scripted SMTP peer (smtpscript.py) go on with the replies it
// holds until a release: connects to its control port. Returns at once; the
// connection is made while events run.
void releaseHeld(TestPeer &peer);
