#!/usr/bin/env python3
"""Google's OAuth and Calendar services for the whole-program check, on 127.0.0.1.

The authorization page sends the browser straight back to the redirect address with a code, as
Google does once the user agrees; the token endpoint checks that the code's verifier hashes to
the challenge of that authorization (PKCE). Every calendar holds a stand-up starting in ten
minutes, an all-day event today and an invite later this hour, in this process's zone.
Prints the port, then one line per request."""
import base64
import datetime
import hashlib
import json
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCOPE = "https://www.googleapis.com/auth/calendar.readonly"
challenges = {}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def events():
    now = datetime.datetime.now().astimezone().replace(second=0, microsecond=0)
    at = lambda minutes: {"dateTime": (now + datetime.timedelta(minutes=minutes)).isoformat()}
    today = now.date()
    return [
        {"id": "offsite", "summary": "Offsite", "start": {"date": today.isoformat()},
         "end": {"date": (today + datetime.timedelta(days=1)).isoformat()}},
        {"id": "standup", "summary": "Stand-up", "start": at(10), "end": at(25),
         "hangoutLink": "https://meet.google.com/abc-defg-hij"},
        {"id": "review", "summary": "Design review", "start": at(50), "end": at(80),
         "organizer": {"email": "ada@example.com", "displayName": "Ada"},
         "attendees": [{"email": "e2e@example.com", "self": True, "responseStatus": "needsAction"},
                       {"email": "ada@example.com", "organizer": True,
                        "responseStatus": "accepted"}]},
    ]


class Google(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def json(self, value):
        self.answer(200, json.dumps(value).encode(), [("Content-Type", "application/json")])

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        print("GET", url.path, flush=True)
        if url.path == "/o/oauth2/v2/auth":
            code = "code-" + query["state"][:8]
            challenges[code] = query["code_challenge"]
            back = query["redirect_uri"] + "?" + urllib.parse.urlencode(
                {"state": query["state"], "code": code, "scope": SCOPE})
            self.answer(302, headers=[("Location", back)])
        elif url.path == "/calendar/v3/users/me/calendarList":
            self.json({"items": [{"id": "e2e@example.com", "summary": "E2E", "primary": True,
                                  "backgroundColor": "#3366ff"}]})
        elif url.path.endswith("/events"):
            self.json({"items": events()})
        else:
            self.answer(404)

    def do_POST(self):
        form = dict(urllib.parse.parse_qsl(
            self.rfile.read(int(self.headers.get("Content-Length", 0))).decode()))
        print("POST", self.path, form.get("grant_type", ""), flush=True)
        if self.path == "/token" and form.get("grant_type") == "authorization_code":
            verifier = form.get("code_verifier", "")
            if b64url(hashlib.sha256(verifier.encode()).digest()) != challenges.get(form.get("code")):
                return self.answer(400, b'{"error":"invalid_grant"}')
            self.json({"access_token": "e2e-access", "expires_in": 3599, "scope": SCOPE,
                       "refresh_token": "e2e-refresh"})
        elif self.path == "/token":
            self.json({"access_token": "e2e-access-2", "expires_in": 3599})
        elif self.path == "/revoke":
            self.answer(200)
        else:
            self.answer(404)


server = ThreadingHTTPServer(("127.0.0.1", 0), Google)
print(server.server_address[1], flush=True)
server.serve_forever()
