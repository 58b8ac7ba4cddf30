"""The loopback stand-in for the three geolocation services, for VORN_GEO_URLS."""
import json
import os
import subprocess
import sys
import threading

GEO_SERVER = os.path.join(os.path.dirname(__file__), "../../src/regions/testdata/geo_server.py")


class GeoStandIn:
    """geo_server.py on loopback, with the requests it has seen."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, GEO_SERVER], stdout=subprocess.PIPE, text=True)
        self.base = f"http://127.0.0.1:{self.process.stdout.readline().strip()}"
        self.lines = []
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for line in self.process.stdout:
            self.lines.append(line.strip())

    def urls(self, first, second, third):
        return f"{self.base}/{first}/json/,{self.base}/{second}/json,{self.base}/{third}/json/"

    def paths(self):
        return [json.loads(line)["path"] for line in self.lines if line.startswith("{")]

    def stop(self):
        self.process.kill()
        self.process.wait()
