"""Loopback servers the provisioning script talks to in the sandbox: the
release host (HTTPS, with GitHub's redirect to a download host), the EC2
instance metadata service (IMDSv2 sessions, the address and the instance's
tags) and the cover site."""
import http.server
import secrets
import socket
import ssl
import threading


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, tls=None, family=None):
        if family is not None:
            self.address_family = family
        super().__init__(address, handler)
        if tls:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self.socket = context.wrap_socket(self.socket, server_side=True)
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)
        self.thread.start()

    def stop(self):
        self.shutdown()
        self.server_close()


class _Quiet(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)


class ReleaseHost:
    """Serves release assets by their GitHub path; like GitHub it answers with
    a redirect to a separate download path, so clients must follow it."""

    def __init__(self, files, tls):
        store = dict(files)

        class Handler(_Quiet):
            def do_GET(self):
                if self.path.startswith("/download"):
                    path = self.path[len("/download"):]
                    if path in store:
                        return self.answer(200, store[path], [("Content-Type", "application/octet-stream")])
                elif self.path in store:
                    return self.answer(302, headers=[("Location", "/download" + self.path)])
                self.answer(404, b"Not Found")

        self.files = store
        self.server = _Server(("127.0.0.1", 0), Handler, tls)
        self.url = f"https://127.0.0.1:{self.server.server_address[1]}"

    def stop(self):
        self.server.stop()


class Metadata:
    """IMDSv2: a PUT with a TTL header opens a session token; metadata reads
    need a token that was handed out."""

    def __init__(self):
        self.public_ip = "203.0.113.10"
        # The instance's tags, which EC2 shows under tags/instance/ when the
        # launch allowed it.
        self.tags = {}
        self.tokens = set()
        imds = self

        class Handler(_Quiet):
            def do_PUT(self):
                if self.path != "/latest/api/token":
                    return self.answer(404)
                if not self.headers.get("X-aws-ec2-metadata-token-ttl-seconds", "").isdigit():
                    return self.answer(400)
                token = secrets.token_urlsafe(32)
                imds.tokens.add(token)
                self.answer(200, token.encode())

            def do_GET(self):
                if self.headers.get("X-aws-ec2-metadata-token") not in imds.tokens:
                    return self.answer(401)
                if self.path == "/latest/meta-data/public-ipv4" and imds.public_ip:
                    return self.answer(200, imds.public_ip.encode())
                tag = self.path.removeprefix("/latest/meta-data/tags/instance/")
                if tag != self.path and tag in imds.tags:
                    return self.answer(200, imds.tags[tag].encode())
                self.answer(404)

        self.server = _Server(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}"

    def stop(self):
        self.server.stop()


class CoverSite:
    """The HTTPS site a cover domain points at; on [::1]:443 so that it does
    not collide with the proxy's own listener on 0.0.0.0:443."""

    def __init__(self, tls):
        class Handler(_Quiet):
            def do_HEAD(self):
                self.answer(200, b"<html>cover</html>", [("Content-Type", "text/html")])

            do_GET = do_HEAD

        self.server = _Server(("::1", 443), Handler, tls, family=socket.AF_INET6)

    def stop(self):
        self.server.stop()
