"""Loopback stand-ins for the three IP-geolocation services.

Prints its port on the first line of stdout, then one JSON line per request
({"method", "path", "headers"}). The first path segment picks the answer:
/<answer>/json/ (or /json). Bodies follow the shapes the real services give;
see ANSWERS. Special answers:
  hang          reads the request, prints "hang", never answers
  big           a valid ipapi.co object padded past 64 KiB
  cut-at-limit  a valid ipapi.co object of exactly 65,536 bytes, then junk
  huge          2 MiB of JSON (an object with one long text) to read in full
"""
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

IPAPI_CO = {  # https://ipapi.co/json/
    "ip": "211.234.10.5", "network": "211.234.0.0/17", "version": "IPv4", "city": "Seoul",
    "region": "Seoul", "region_code": "11", "country": "KR", "country_name": "South Korea",
    "country_code": "KR", "country_code_iso3": "KOR", "country_capital": "Seoul",
    "country_tld": ".kr", "continent_code": "AS", "in_eu": False, "postal": "04524",
    "latitude": 37.5665, "longitude": 126.978, "timezone": "Asia/Seoul", "utc_offset": "+0900",
    "country_calling_code": "+82", "currency": "KRW", "currency_name": "Won",
    "languages": "ko-KR,en", "country_area": 98480.0, "country_population": 51635256,
    "asn": "AS9644", "org": "SK Telecom",
}
IPINFO = {  # https://ipinfo.io/json
    "ip": "126.77.10.5", "hostname": "softbank126077010005.bbtec.net", "city": "Tokyo",
    "region": "Tokyo", "country": "JP", "loc": "35.6895,139.6917", "org": "AS17676 SoftBank Corp.",
    "postal": "151-0052", "timezone": "Asia/Tokyo", "readme": "https://ipinfo.io/missingauth",
}
IP_API = {  # http://ip-api.com/json/
    "status": "success", "country": "Germany", "countryCode": "DE", "region": "BE",
    "regionName": "Land Berlin", "city": "Berlin", "zip": "10115", "lat": 52.52, "lon": 13.405,
    "timezone": "Europe/Berlin", "isp": "Deutsche Telekom AG", "org": "Deutsche Telekom AG",
    "as": "AS3320 Deutsche Telekom AG", "query": "84.128.10.5",
}

# name: (status, body)
ANSWERS = {
    "ipapi": (200, IPAPI_CO),
    "ipinfo": (200, IPINFO),
    "ipapicom": (200, IP_API),
    # What each service says when it will not answer.
    "ipapi-ratelimited": (429, {"error": True, "reason": "RateLimited",
                                "message": "Visit https://ipapi.co/ratelimited/ for details"}),
    "ipinfo-ratelimited": (429, {"status": 429, "error": {
        "title": "Rate limit exceeded",
        "message": "Upgrade to increase your usage limits at https://ipinfo.io/pricing"}}),
    "ipapicom-reserved": (200, {"status": "fail", "message": "reserved range",
                                "query": "127.0.0.1"}),
    # A usable body under an error status.
    "ipapi-503": (503, IPAPI_CO),
    "ipapi-latitude-text": (200, dict(IPAPI_CO, latitude="37.5665")),
    "ipapi-equator-meridian": (200, dict(IPAPI_CO, latitude=0, longitude=0)),
    "ipapi-hostile-city": (200, dict(IPAPI_CO, city="\x1b]0;owned\x07Seoul\u202e")),
    "portal": (200, "<html><body>Sign in to the hotel Wi-Fi</body></html>"),
}


def padded(size):
    """An ipapi.co object of exactly `size` bytes."""
    head = json.dumps(dict(IPAPI_CO, pad=""))[:-2]  # without the closing '"}'
    return (head + "x" * (size - len(head) - 2) + '"}').encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        print(json.dumps({"method": self.command, "path": self.path,
                          "headers": [[k, v] for k, v in self.headers.items()]}), flush=True)
        name = self.path.strip("/").split("/")[0]
        if name == "hang":
            print("hang", flush=True)
            threading.Event().wait()
        if name == "big":
            self.reply(200, padded(70000))
        elif name == "cut-at-limit":
            self.reply(200, padded(65536) + b"trailing junk past the limit")
        elif name == "huge":
            self.reply(200, json.dumps({"text": "y" * (2 << 20)}).encode())
        elif name in ANSWERS:
            status, body = ANSWERS[name]
            self.reply(status, (body if isinstance(body, str) else json.dumps(body)).encode())
        else:
            self.reply(404, b"no such answer")

    def reply(self, status, payload):
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        try:
            self.wfile.write(payload)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client read what it wanted and hung up


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
