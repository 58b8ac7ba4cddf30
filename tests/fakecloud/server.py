#!/usr/bin/python3
"""fakecloud: a stateful fake of EC2, SSM, STS and the IAM Identity Center portal.

    server.py [--port 0] [--port-file FILE] [--config FILE.json] [--exit-with-parent]

Listens on 127.0.0.1; the chosen port is printed and, with --port-file,
written to FILE once the server accepts connections. The admin API is under
/__admin/ on the same port (see README.md).
"""

import argparse
import http.server
import json
import os
import socket
import sys
import threading
import time
from email.utils import formatdate

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from app import CLOSE, FakeCloud, Request  # noqa: E402


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        self._serve()

    do_POST = do_PUT = do_DELETE = do_GET

    def _serve(self):
        body = self._read_body()
        if body is None:
            return
        request = Request(self.command, self.path, self.headers, body)
        answer = self.server.cloud.handle(request)
        if answer is CLOSE:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        status, headers, text = answer
        data = text.encode('utf-8')
        try:
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header('Content-Length', str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True  # the client gave up, e.g. after a hang

    def _read_body(self):
        if 'chunked' in self.headers.get('Transfer-Encoding', '').lower():
            return self._read_chunks()
        length = self.headers.get('Content-Length')
        if length is None:
            return b''
        try:
            return self.rfile.read(int(length))
        except ValueError:
            self.send_error(400, 'bad Content-Length')
            return None

    def _read_chunks(self):
        parts = []
        while True:
            size = int(self.rfile.readline().split(b';')[0].strip() or b'0', 16)
            if size == 0:
                while self.rfile.readline() not in (b'\r\n', b'\n', b''):
                    pass
                return b''.join(parts)
            parts.append(self.rfile.read(size))
            self.rfile.readline()

    def date_time_string(self, timestamp=None):
        # The Date header follows the fake's (possibly skewed) clock, so that
        # clients can measure the skew from it as they do against AWS.
        return formatdate(self.server.cloud.clock.now().timestamp(), usegmt=True)

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def serve(port=0, settings=None, verbose=False):
    """A started server in a background thread; server.server_address has the port."""
    server = Server(('127.0.0.1', port), Handler)
    server.cloud = FakeCloud(settings or {})
    server.verbose = verbose
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def _write_atomically(path, text):
    temporary = f'{path}.tmp{os.getpid()}'
    with open(temporary, 'w') as f:
        f.write(text)
    os.replace(temporary, path)


def _exit_with_parent():
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--port', type=int, default=0)
    parser.add_argument('--port-file')
    parser.add_argument('--config', help='JSON file with initial settings')
    parser.add_argument('--exit-with-parent', action='store_true',
                        help='exit when the process that started the fake goes away')
    parser.add_argument('--verbose', action='store_true', help='log every request')
    args = parser.parse_args()
    settings = {}
    if args.config:
        with open(args.config) as f:
            settings = json.load(f)
    server = serve(args.port, settings, args.verbose)
    port = server.server_address[1]
    if args.port_file:
        _write_atomically(args.port_file, f'{port}\n')
    print(f'fakecloud listening on http://127.0.0.1:{port}', flush=True)
    if args.exit_with_parent:
        threading.Thread(target=_exit_with_parent, daemon=True).start()
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
