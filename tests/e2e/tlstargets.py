"""REALITY target stand-ins on loopback: OpenSSL's own s_server and a real
nginx, with certificates from a test CA, and an HTTP server for AWS's ranges."""
import functools
import http.server
import os
import socket
import subprocess
import tempfile
import threading
import time


def _openssl(*args):
    subprocess.run(["openssl", *args], check=True, capture_output=True)


@functools.lru_cache(maxsize=None)
def authority():
    """The folder of a test CA (ca.pem), where certificate() puts its files."""
    folder = tempfile.mkdtemp(prefix="vorn-ca-")
    _openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-days", "1", "-subj", "/CN=vorn test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=keyCertSign", "-keyout", f"{folder}/ca.key", "-out", f"{folder}/ca.pem")
    return folder


@functools.lru_cache(maxsize=None)
def certificate(name):
    """(cert, key) for `name`, signed by the test CA."""
    ca = authority()
    cert, key, request = (f"{ca}/{name}.{kind}" for kind in ("pem", "key", "csr"))
    _openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
             "-subj", f"/CN={name}", "-keyout", key, "-out", request)
    extensions = f"{ca}/{name}.ext"
    with open(extensions, "w") as f:
        f.write(f"subjectAltName=DNS:{name}\n")
    _openssl("x509", "-req", "-in", request, "-CA", f"{ca}/ca.pem", "-CAkey", f"{ca}/ca.key",
             "-CAcreateserial", "-days", "1", "-extfile", extensions, "-out", cert)
    return cert, key


class SServer:
    """openssl s_server on `address` with `options`, presenting a certificate for `name`."""

    def __init__(self, address, name, *options):
        cert, key = certificate(name)
        self.process = subprocess.Popen(
            ["openssl", "s_server", "-accept", f"{address}:0", "-cert", cert, "-key", key, "-www",
             *options], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            text=True)
        for line in self.process.stdout:
            if line.startswith("ACCEPT "):
                self.endpoint = line.split()[1]
                break
        else:
            raise RuntimeError("s_server did not start")
        # Keeps reading, so that s_server never blocks on a full pipe.
        threading.Thread(target=self.process.stdout.read, daemon=True).start()

    def close(self):
        self.process.kill()
        self.process.wait()
        self.process.stdout.close()


def free_port(address):
    with socket.socket() as s:
        s.bind((address, 0))
        return s.getsockname()[1]


NGINX_CONF = """
daemon off;
pid {dir}/nginx.pid;
error_log {dir}/error.log;
events {{}}
http {{
    access_log off;
    client_body_temp_path {dir}; proxy_temp_path {dir}; fastcgi_temp_path {dir};
    uwsgi_temp_path {dir}; scgi_temp_path {dir};
    ssl_protocols TLSv1.3;
    ssl_ecdh_curve X25519;
{servers}
}}
"""

NGINX_SERVER = """
    server {{
        listen {address}:{port} ssl http2;
        server_name {name};
        ssl_certificate {cert};
        ssl_certificate_key {key};
        location = / {{ return {answer}; }}
    }}
"""


class Nginx:
    """A real nginx on `address`, with TLS 1.3, X25519 and h2, answering GET /
    for each name as `answers` says (such as "301 https://elsewhere.test/")."""

    def __init__(self, address, answers):
        self.dir = tempfile.mkdtemp(prefix="vorn-nginx-")
        self.port = free_port(address)
        servers = "".join(
            NGINX_SERVER.format(address=address, port=self.port, name=name, answer=answer,
                                cert=certificate(name)[0], key=certificate(name)[1])
            for name, answer in answers.items())
        conf = f"{self.dir}/nginx.conf"
        with open(conf, "w") as f:
            f.write(NGINX_CONF.format(dir=self.dir, servers=servers))
        self.process = subprocess.Popen(["nginx", "-p", self.dir, "-c", conf],
                                        stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.endpoint = f"{address}:{self.port}"
        deadline = time.monotonic() + 30
        while True:  # nginx says nothing once it listens: a connection tells
            try:
                socket.create_connection((address, self.port), timeout=1).close()
                break
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError(open(f"{self.dir}/error.log").read())
                time.sleep(0.02)

    def close(self):
        self.process.terminate()
        self.process.wait()


class Ranges:
    """Serves `document` (AWS's ip-ranges.json, or any text) over HTTP on loopback."""

    def __init__(self, document):
        body = document.encode()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.url = f"http://127.0.0.1:{self.server.server_port}/ip-ranges.json"

    def close(self):
        self.server.shutdown()
        self.server.server_close()
