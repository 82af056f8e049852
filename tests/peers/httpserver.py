#!/usr/bin/python3
"""Recording HTTP peer for the HTTP client tests.

Listens on 127.0.0.1 (a free port), prints "PORT <n>" and then, for every
request, one line "REQUEST <json>" with the request line, the header lines and
the body (latin-1 text) before it answers. It also serves as a proxy: an
absolute address in the request line is answered by its path.

Paths:
  /status/<code>[/<reason>]   a reply with that status line ("HTTP/1.0" or,
                              with ?proto=HTTP/1.1, that protocol word); the
                              reason is percent-decoded and may be left out
  /body?size=N&chunk=M&delay=MS
                              200 with N bytes of body (letters a..z in turn),
                              written M bytes at a time with MS milliseconds
                              between the writes
  /slow?ms=MS                 200 and its headers at once, the body "late"
                              after MS milliseconds
  /silent                     reads the request and never answers (until the
                              client goes away)
  anything else               200 with the body "OK <path>"

With the arguments --routes FILE every request is answered from the JSON
table in FILE, read again for each request (a test may rewrite it between
requests):
  {"routes": [
     {"method": "POST",              optional: only this method
      "path": "/add",                the path, matched exactly
      "query": "p=1&q=2",            optional: the query, matched exactly
      "query_contains": "p=1",       optional: a text the query must hold
      "status": "HTTP/1.0 200 OK",   optional, this by default
      "headers": ["X-A: b"],         optional
      "body": "text",                optional, latin-1 ("" by default)
      "delay_ms": 0,                 optional: wait before answering
      "hold": false}                 optional: never answer (until the
                                     client goes away)
  ]}
The first route that matches answers; a request no route matches gets
"HTTP/1.0 404 Not Found". Replies carry Content-Length and the connection
is closed after them.

With the argument --full-backlog the reported port is a listening socket whose
queue is full, so a connection attempt to it never completes.
"""
import json
import socket
import sys
import threading
import time
import urllib.parse

OUTPUT_LOCK = threading.Lock()


def body_bytes(size):
    letters = b"abcdefghijklmnopqrstuvwxyz"
    return bytes(letters[i % 26] for i in range(size))


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return None
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    headers = lines[1:]
    length = 0
    for h in headers:
        name, _, value = h.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    while len(rest) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return {"line": lines[0], "headers": headers, "body": rest.decode("latin-1")}


def reply(conn, status, body, extra=()):
    head = status + "\r\n" + "".join(h + "\r\n" for h in extra)
    head += "Content-Length: %d\r\n\r\n" % len(body)
    conn.sendall(head.encode("latin-1") + body)


ROUTES_FILE = None


def find_route(method, url):
    with open(ROUTES_FILE, encoding="utf-8") as f:
        table = json.load(f)
    for route in table.get("routes", []):
        if "method" in route and route["method"] != method:
            continue
        if route.get("path") != url.path:
            continue
        if "query" in route and route["query"] != url.query:
            continue
        if "query_contains" in route and route["query_contains"] not in url.query:
            continue
        return route
    return None


def serve_route(conn, method, url):
    route = find_route(method, url)
    if route is None:
        reply(conn, "HTTP/1.0 404 Not Found", b"no route")
        return
    if route.get("delay_ms"):
        time.sleep(route["delay_ms"] / 1000.0)
    if route.get("hold"):
        while conn.recv(65536):
            pass
        return
    reply(conn, route.get("status", "HTTP/1.0 200 OK"),
          route.get("body", "").encode("latin-1"), route.get("headers", []))


def serve(conn):
    try:
        req = read_request(conn)
        if req is None:
            return
        with OUTPUT_LOCK:
            sys.stdout.write("REQUEST " + json.dumps(req) + "\n")
            sys.stdout.flush()
        target = req["line"].split(" ")[1] if " " in req["line"] else "/"
        url = urllib.parse.urlsplit(target)
        if ROUTES_FILE:
            serve_route(conn, req["line"].split(" ")[0], url)
            return
        path = url.path
        query = urllib.parse.parse_qs(url.query)

        def q(name, default):
            return int(query[name][0]) if name in query else default

        parts = path.split("/")
        if len(parts) >= 3 and parts[1] == "status":
            proto = query["proto"][0] if "proto" in query else "HTTP/1.0"
            status = proto + " " + parts[2]
            if len(parts) >= 4:
                status += " " + urllib.parse.unquote("/".join(parts[3:]))
            reply(conn, status, b"status body", ["Location: http://127.0.0.1/elsewhere"])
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
            while conn.recv(65536):
                pass
        else:
            reply(conn, "HTTP/1.0 200 OK", ("OK " + path).encode("latin-1"))
    except OSError:
        pass
    finally:
        conn.close()


def main():
    global ROUTES_FILE
    if "--routes" in sys.argv:
        ROUTES_FILE = sys.argv[sys.argv.index("--routes") + 1]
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

    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(64)
    print("PORT %d" % lsock.getsockname()[1], flush=True)
    while True:
        conn, _ = lsock.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
