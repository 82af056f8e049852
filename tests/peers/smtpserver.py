#!/usr/bin/python3
"""Recording SMTP peer for the mail tests, on Debian's python3-aiosmtpd.

Listens on 127.0.0.1 (a free port), prints "PORT <n>" and then, for every
message it accepts, one line "MESSAGE <json>" with the envelope sender, the
recipients and the message's text (latin-1 decoded bytes, CR LF as sent),
and for every connection that ends one line "CLOSED".

Arguments:
  --reject-rcpt      every RCPT TO is refused with "550 5.1.1 Mailbox unavailable"
  --reject-data      the message text is refused with "554 5.6.0 Message refused"
  --reject-ehlo      EHLO is refused with "502 5.5.1 EHLO not implemented" (HELO works)
  --silent           accepts connections and never answers (no greeting)
"""
import asyncio
import json
import socket
import sys
import time

from aiosmtpd.smtp import SMTP

from silentpeer import serve_silent


class Recorder:
    def __init__(self, reject_rcpt, reject_data):
        self.reject_rcpt = reject_rcpt
        self.reject_data = reject_data

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.reject_rcpt:
            return "550 5.1.1 Mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.reject_data:
            return "554 5.6.0 Message refused"
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "data": envelope.original_content.decode("latin-1"),
        }
        print("MESSAGE " + json.dumps(record), flush=True)
        return "250 Message accepted"


class RecordingSMTP(SMTP):
    reject_ehlo = "--reject-ehlo" in sys.argv

    async def smtp_EHLO(self, hostname):
        if self.reject_ehlo:
            await self.push("502 5.5.1 EHLO not implemented")
            return
        await super().smtp_EHLO(hostname)

    def connection_lost(self, exc):
        print("CLOSED", flush=True)
        super().connection_lost(exc)


def silent():
    serve_silent()


async def serve(handler):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: RecordingSMTP(handler, hostname="peer.test", decode_data=False),
        "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


def main():
    if "--silent" in sys.argv:
        silent()
        return
    handler = Recorder("--reject-rcpt" in sys.argv, "--reject-data" in sys.argv)
    asyncio.run(serve(handler))


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
