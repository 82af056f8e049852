#!/usr/bin/python3
"""Recording HTTP peer for the tests.

Listens on 127.0.0.1 (a free port), prints "PORT <n>" and then, for every
request, one line "REQUEST <json>" before it answers. The JSON object holds
  "line"       the request line, e.g. "GET /add?u=1 HTTP/1.0"
  "headers"    the header lines, as a list of texts
  "body"       the request body (latin-1 text), when it is at most 64 KB
  "body_file"  instead, for a longer body: a file holding it, in a folder of
               the peer's own that goes when the peer is stopped
  "conn"       the number of the connection it came on (1, 2, ... in the order
               the connections were accepted)
It also serves as a proxy: an absolute address in the request line
("GET http://host:port/path?query HTTP/1.0") is answered by its path and
query, and a CONNECT request gets "HTTP/1.1 200 Connection established" (with
one header line) after which the connection is closed.

Routes mode: started with --routes FILE, every request is answered from the
JSON table in FILE, read anew for each request (a test may rewrite it between
requests). The table is a list of entries; the first entry that matches the
request answers it, and a request that no entry matches gets
"HTTP/1.0 404 Not Found" with the body "no route". An entry:

  {
    "method": "POST",              optional; the request's method, exactly
    "path": "/cgi-bin/add.cgi",    the path as sent (not percent-decoded)
    "query": "u=1&t=2",            optional; the whole query as sent, exactly
    "query_contains": "st=26",     optional; a piece of the query as sent
    "count": 1,                    optional; the entry answers only the first
                                   <count> requests it matches, later ones go
                                   on to the entries after it (entries of
                                   the same text share one count)
    "proto": "HTTP/1.0",           optional; the reply's protocol word
    "status": "302 Found",         optional, "200 OK" when left out
    "headers": ["Location: /x"],   optional; header lines of the reply
    "body": "text",                optional; the body as UTF-8 text
    "body_base64": "AAEC",         optional; the body as bytes, instead
    "length": false,               optional; leave out the Content-Length
                                   header that is otherwise added (unless the
                                   headers carry Content-Length or
                                   Transfer-Encoding), and end the body by
                                   closing the connection
    "body_size": 1000000000,       optional; the body as that many bytes
                                   (letters a..z in turn), made while they
                                   are sent, so a huge body costs nothing
                                   until it is read; instead of "body"
    "endless": true,               optional; a body without end (letters),
                                   without Content-Length, sent until the
                                   client closes the connection
    "drip_ms": 1000,               optional; the body is sent one byte at a
                                   time, that many milliseconds apart
    "delay": 0.5,                  optional; seconds to wait before answering
    "hold": true                   optional; never answer: keep the connection
                                   open until the client closes it. A number
                                   holds that many seconds (or until the
                                   client goes) and then closes without a reply
  }

The table may also be written as {"routes": [entries]}; "status" may also be
a whole status line ("HTTP/1.0 302 Found", then "proto" is not needed), and
"delay_ms" gives the wait in milliseconds.

Every reply in routes mode ends with the connection closed.

Without --routes, the reply depends on the path:
  /status/<code>[/<reason>]   a reply with that status line ("HTTP/1.0" or,
                              with ?proto=HTTP/1.1, that protocol word), the
                              reason percent-decoded (so it may hold a CR) and
                              possibly left out; its Location header points at
                              /followed on this peer, so a client that follows
                              it is seen
  /body?size=N&chunk=M&delay=MS
                              200 with N bytes of body (letters a..z in turn),
                              written M bytes at a time with MS milliseconds
                              between the writes
  /slow?ms=MS                 200 and its headers at once, the body "late"
                              after MS milliseconds
  /silent                     reads the request and never answers (until the
                              client goes away)
  /slowread?chunk=N&ms=MS     reads the request body N bytes at a time with MS
                              milliseconds between the reads, then answers 200
                              with the body "read <number of body bytes read>"
  /noread                     reads the request head but not its body, and
                              never answers (the connection stays open until
                              the peer is stopped)
  /chunked                    HTTP/1.1 200 with the body "chunked body" in
                              three chunks (Transfer-Encoding: chunked)
  /unsized                    200 without Content-Length, the body
                              "unsized body" ended by closing the connection
  /continue                   "100 Continue" and then 200 with the body
                              "after continue"
  /continue-only              "100 Continue" and then the connection closes
  /cut-headers                "HTTP/1.0 404 Not Found" and its line end, then
                              the connection closes (no header end)
  /switching                  "101 Switching Protocols" with Upgrade headers,
                              some bytes, then the connection closes
  /cut-body                   200 with Content-Length 1000, 300 bytes of
                              body, then the connection closes
  /junk                       a line that is no HTTP, then close
  /empty                      closes the connection without a byte
  /reset                      resets the connection (RST) without a byte
  /keepalive                  HTTP/1.1 200 with Content-Length and
                              "Connection: keep-alive", body "kept <conn>";
                              the connection stays open for further requests
  anything else               200 with the body "OK <path>"

With the argument --full-backlog the reported port is a listening socket whose
queue is full, so a connection attempt to it never completes.
"""
import atexit
import base64
import json
import os
import shutil
import signal
import socket
import struct
import sys
import tempfile
import threading
import time
import urllib.parse

OUTPUT_LOCK = threading.Lock()
STATE_LOCK = threading.Lock()
ROUTE_USES = {}  # entry (as canonical JSON) -> requests it has answered
ROUTES_FILE = None
PORT = 0
INLINE_BODY = 64 * 1024  # longer bodies are recorded in a file
BODY_FOLDER = None
BODY_FILES = 0


def body_bytes(size):
    letters = b"abcdefghijklmnopqrstuvwxyz"
    return bytes(letters[i % 26] for i in range(size))


class Reader:
    """Reads requests from one connection, keeping what comes after one."""

    def __init__(self, conn):
        self.conn = conn
        self.data = bytearray()

    def receive(self, size=65536):
        chunk = self.conn.recv(size)
        self.data += chunk  # appends in place: linear in the bytes read
        return bool(chunk)

    def request(self):
        searched = 0
        while True:
            end = self.data.find(b"\r\n\r\n", max(0, searched - 3))
            if end >= 0:
                break
            searched = len(self.data)
            if not self.receive():
                return None
        head = bytes(self.data[:end])
        del self.data[:end + 4]
        lines = head.decode("latin-1").split("\r\n")
        req = {"line": lines[0], "headers": lines[1:]}
        length = 0
        for h in req["headers"]:
            name, _, value = h.partition(":")
            if name.strip().lower() == "content-length":
                length = int(value.strip())
        _, path, query = split_target(req)
        if ROUTES_FILE:
            pass
        elif path == "/noread":
            length = 0
        elif path == "/slowread":
            query = urllib.parse.parse_qs(query)
            chunk = int(query.get("chunk", ["4096"])[0])
            pause = int(query.get("ms", ["10"])[0]) / 1000.0
            while len(self.data) < length:
                time.sleep(pause)
                if not self.receive(min(chunk, length - len(self.data))):
                    break
        while len(self.data) < length:
            if not self.receive():
                break
        req["body"] = bytes(self.data[:length])
        del self.data[:length]
        return req


def keep_body(body):
    """The body as the record holds it: inline, or in a file when long."""
    global BODY_FILES
    if len(body) <= INLINE_BODY:
        return {"body": body.decode("latin-1")}
    with STATE_LOCK:
        BODY_FILES += 1
        name = os.path.join(BODY_FOLDER, "body%d" % BODY_FILES)
    with open(name, "wb") as f:
        f.write(body)
    return {"body_file": name}


def record(req, conn_number):
    req = dict(req, conn=conn_number)
    req.update(keep_body(req.pop("body")))
    line = "REQUEST " + json.dumps(req) + "\n"
    with OUTPUT_LOCK:
        sys.stdout.write(line)
        sys.stdout.flush()


def reply(conn, status, body, extra=()):
    head = status + "\r\n" + "".join(h + "\r\n" for h in extra)
    head += "Content-Length: %d\r\n\r\n" % len(body)
    conn.sendall(head.encode("latin-1") + body)


def wait_for_close(conn, seconds=None):
    """Reads until the client closes the connection (or the time is up)."""
    conn.settimeout(seconds)
    try:
        while conn.recv(65536):
            pass
    except socket.timeout:
        pass


def split_target(req):
    parts = req["line"].split(" ")
    method = parts[0]
    target = parts[1] if len(parts) > 1 else "/"
    url = urllib.parse.urlsplit(target)
    return method, url.path or "/", url.query


def route_for(method, path, query):
    with open(ROUTES_FILE, encoding="utf-8") as f:
        table = json.load(f)
    if isinstance(table, dict):
        table = table.get("routes", [])
    for entry in table:
        if "method" in entry and entry["method"] != method:
            continue
        if entry.get("path") != path:
            continue
        if "query" in entry and entry["query"] != query:
            continue
        if "query_contains" in entry and entry["query_contains"] not in query:
            continue
        if "count" in entry:
            key = json.dumps(entry, sort_keys=True)
            with STATE_LOCK:
                used = ROUTE_USES.get(key, 0)
                if used >= entry["count"]:
                    continue
                ROUTE_USES[key] = used + 1
        return entry
    return None


def answer_route(conn, req):
    method, path, query = split_target(req)
    entry = route_for(method, path, query)
    if entry is None:
        reply(conn, "HTTP/1.0 404 Not Found", b"no route")
        return
    hold = entry.get("hold")
    if hold is True:
        wait_for_close(conn)
        return
    if isinstance(hold, (int, float)) and not isinstance(hold, bool):
        wait_for_close(conn, float(hold))
        return
    if entry.get("delay"):
        time.sleep(float(entry["delay"]))
    if entry.get("delay_ms"):
        time.sleep(float(entry["delay_ms"]) / 1000.0)
    if "body_base64" in entry:
        body = base64.b64decode(entry["body_base64"])
    else:
        body = entry.get("body", "").encode("utf-8")
    endless = entry.get("endless", False)
    size = None if endless else entry.get("body_size", len(body))
    headers = list(entry.get("headers", []))
    names = {h.partition(":")[0].strip().lower() for h in headers}
    if size is not None and entry.get("length", True) and not names & {"content-length", "transfer-encoding"}:
        headers.append("Content-Length: %d" % size)
    status = entry.get("status", "200 OK")
    if not status.startswith("HTTP/"):
        status = entry.get("proto", "HTTP/1.0") + " " + status
    head = status + "\r\n" + "".join(h + "\r\n" for h in headers) + "\r\n"
    drip = entry.get("drip_ms")
    if not endless and "body_size" not in entry and not drip:
        conn.sendall(head.encode("utf-8") + body)
        return
    conn.sendall(head.encode("utf-8"))
    pieces = generated_body(size) if endless or "body_size" in entry else [body]
    for piece in pieces:
        if drip:
            for i in range(len(piece)):
                time.sleep(float(drip) / 1000.0)
                conn.sendall(piece[i:i + 1])
        else:
            conn.sendall(piece)


def generated_body(size):
    """Pieces of letters, `size` bytes in all (without end when None)."""
    block = body_bytes(65536)
    sent = 0
    while size is None or sent < size:
        n = len(block) if size is None else min(len(block), size - sent)
        yield block[:n]
        sent += n


def answer_path(conn, req, conn_number):
    """Answers one request without routes; True keeps the connection open."""
    method, path, raw_query = split_target(req)
    query = urllib.parse.parse_qs(raw_query)

    def q(name, default):
        return int(query[name][0]) if name in query else default

    parts = path.split("/")
    if method == "CONNECT":
        conn.sendall(b"HTTP/1.1 200 Connection established\r\nX-Tunnel: none\r\n\r\n")
    elif len(parts) >= 3 and parts[1] == "status":
        proto = query["proto"][0] if "proto" in query else "HTTP/1.0"
        status = proto + " " + parts[2]
        if len(parts) >= 4:
            status += " " + urllib.parse.unquote("/".join(parts[3:]), encoding="latin-1")
        reply(conn, status, b"status body", ["Location: http://127.0.0.1:%d/followed" % PORT])
    elif path == "/body":
        size, chunk, delay = q("size", 1000), max(1, q("chunk", 1000)), q("delay", 0)
        data = body_bytes(size)
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % size)
        for i in range(0, size, chunk):
            if delay:
                time.sleep(delay / 1000.0)
            conn.sendall(data[i:i + chunk])
    elif path == "/slow":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n")
        time.sleep(q("ms", 1000) / 1000.0)
        conn.sendall(b"late")
    elif path == "/silent":
        wait_for_close(conn)
    elif path == "/noread":
        # The body stays unread: the connection is held until the peer stops.
        while True:
            time.sleep(3600)
    elif path == "/slowread":
        reply(conn, "HTTP/1.0 200 OK", b"read %d" % len(req["body"]))
    elif path == "/chunked":
        conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
                     b"7\r\nchunked\r\n1\r\n \r\n4\r\nbody\r\n0\r\n\r\n")
    elif path == "/unsized":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nunsized body")
    elif path == "/continue":
        conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
        time.sleep(0.05)
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 14\r\n\r\nafter continue")
    elif path == "/continue-only":
        conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
    elif path == "/cut-headers":
        conn.sendall(b"HTTP/1.0 404 Not Found\r\n")
    elif path == "/switching":
        conn.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: other\r\nConnection: Upgrade\r\n\r\n"
                     b"other protocol")
    elif path == "/cut-body":
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + body_bytes(300))
    elif path == "/junk":
        conn.sendall(b"this is no HTTP reply\r\n\r\nat all")
    elif path == "/empty":
        pass
    elif path == "/reset":
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    elif path == "/keepalive":
        body = b"kept %d" % conn_number
        conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: %d\r\n\r\n" % len(body)
                     + body)
        return True
    else:
        reply(conn, "HTTP/1.0 200 OK", ("OK " + path).encode("latin-1"))
    return False


def serve(conn, conn_number):
    try:
        reader = Reader(conn)
        while True:
            req = reader.request()
            if req is None:
                return
            record(req, conn_number)
            if ROUTES_FILE:
                answer_route(conn, req)
                return
            if not answer_path(conn, req, conn_number):
                return
    except OSError:
        pass
    finally:
        conn.close()


def main():
    global ROUTES_FILE, PORT, BODY_FOLDER
    BODY_FOLDER = tempfile.mkdtemp(prefix="httppeer-")
    atexit.register(shutil.rmtree, BODY_FOLDER, True)
    # Stopping the peer (SIGTERM) ends it through the exit handlers.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    if "--full-backlog" in sys.argv:
        # Linux drops new connection attempts while a listener's accept queue
        # is full; a queue of 0 is full after the first connection.
        lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        lsock.bind(("127.0.0.1", 0))
        lsock.listen(0)
        port = lsock.getsockname()[1]
        fillers = []
        for _ in range(3):
            s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            s.setblocking(False)
            try:
                s.connect(("127.0.0.1", port))
            except (BlockingIOError, OSError):
                pass
            fillers.append(s)
        time.sleep(0.2)
        print("PORT %d" % port, flush=True)
        while True:
            time.sleep(3600)

    if "--routes" in sys.argv:
        ROUTES_FILE = sys.argv[sys.argv.index("--routes") + 1]

    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(64)
    PORT = lsock.getsockname()[1]
    print("PORT %d" % PORT, flush=True)
    conn_number = 0
    while True:
        conn, _ = lsock.accept()
        conn_number += 1
        threading.Thread(target=serve, args=(conn, conn_number), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
