#!/usr/bin/python3
"""Recording SMTP peer for the mail tests, on Debian's python3-aiosmtpd.

Listens on 127.0.0.1 (a free port), prints "PORT <n>" and then, for every
greeting the client sends, "HELO <name>" (EHLO or HELO, the name as sent);
for every message it accepts, one line "MESSAGE <json>" with the envelope
sender "from", the recipients "to", the MAIL parameters "options" and the
message's text "data" (latin-1 decoded bytes, CR LF as sent); and for every
connection that ends one line "CLOSED".

Arguments:
  --reject-rcpt      every RCPT TO is refused with "550 5.1.1 Mailbox unavailable"
  --reject-data      the message text is refused with "554 5.6.0 Message refused"
  --reject-ehlo      EHLO is refused with "502 5.5.1 EHLO not implemented" (HELO works)
  --strict-helo      EHLO and HELO naming neither a fully qualified domain nor
                     an address literal are refused with 504, as a server
                     set to reject non-FQDN HELO names does
  --smtputf8         offers SMTPUTF8 (addresses outside ASCII); without it the
                     server refuses commands that are not ASCII
  --silent           accepts connections and never answers (no greeting)
"""
import asyncio
import ipaddress
import json
import re
import sys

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
            "options": envelope.mail_options,
            "data": envelope.original_content.decode("latin-1"),
        }
        print("MESSAGE " + json.dumps(record), flush=True)
        return "250 Message accepted"


LABEL = re.compile(r"^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$")


def fully_qualified(name):
    """A domain of two labels or more whose last is not all digits, or an
    address literal ("[192.0.2.1]", "[IPv6:2001:db8::1]")."""
    if name.startswith("[") and name.endswith("]"):
        inner = name[1:-1]
        try:
            if inner[:5].upper() == "IPV6:":
                ipaddress.IPv6Address(inner[5:])
            else:
                ipaddress.IPv4Address(inner)
            return True
        except ValueError:
            return False
    labels = name.split(".")
    return (len(labels) >= 2 and all(LABEL.match(label) for label in labels)
            and not labels[-1].isdigit())


class RecordingSMTP(SMTP):
    reject_ehlo = "--reject-ehlo" in sys.argv
    strict_helo = "--strict-helo" in sys.argv

    async def strict(self, hostname):
        """True when the greeting was refused."""
        print("HELO " + (hostname or ""), flush=True)
        if self.strict_helo and hostname and not fully_qualified(hostname):
            await self.push("504 5.5.2 <%s>: Helo command rejected: need fully-qualified hostname" % hostname)
            return True
        return False

    async def smtp_EHLO(self, hostname):
        if self.reject_ehlo:
            await self.push("502 5.5.1 EHLO not implemented")
            return
        if await self.strict(hostname):
            return
        await super().smtp_EHLO(hostname)

    async def smtp_HELO(self, hostname):
        if await self.strict(hostname):
            return
        await super().smtp_HELO(hostname)

    def connection_lost(self, exc):
        print("CLOSED", flush=True)
        super().connection_lost(exc)


def silent():
    serve_silent()


async def serve(handler):
    loop = asyncio.get_running_loop()
    server = await loop.create_server(
        lambda: RecordingSMTP(handler, hostname="peer.test", decode_data=False,
                              enable_SMTPUTF8="--smtputf8" in sys.argv),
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
