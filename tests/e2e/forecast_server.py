#!/usr/bin/env python3
"""A stand-in for the forecast service on 127.0.0.1: answers the forecast request the weather
widget makes, checking its query keys and their order, and counts what it was asked.
Prints its port first; writes each request's path to standard error."""
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

KEYS = ["latitude", "longitude", "current", "daily", "timezone", "forecast_days"]
FORECAST = {
    "current": {"temperature_2m": 23.4, "apparent_temperature": 22.1, "weathercode": 2,
                "relative_humidity_2m": 48},
    "daily": {"time": ["2025-03-07", "2025-03-08", "2025-03-09", "2025-03-10", "2025-03-11"],
              "weathercode": [2, 0, 61, 71, 95],
              "temperature_2m_max": [24, 26, 18, 4, 15],
              "temperature_2m_min": [12, 13, 9, -1, 8]},
}


class Handler(BaseHTTPRequestHandler):
    def do_GET(self):
        url = urlsplit(self.path)
        keys = [k for k, _ in parse_qsl(url.query)]
        ok = url.path == "/v1/forecast" and keys == KEYS
        body = json.dumps(FORECAST if ok else {"error": True}).encode()
        self.send_response(200 if ok else 400)
        self.send_header("Content-Type", "application/json")
        self.send_header("Access-Control-Allow-Origin", "*")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print(f"REQUEST {'ok' if ok else 'bad'} {self.path}", file=sys.stderr, flush=True)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
