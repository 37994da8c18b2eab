#!/usr/bin/env python3
"""browser_servers.py PAGE_ADDRESS AD_ADDRESS PORT AD_NAME COUNT_DIR SECONDS

Two small web servers for the real-client pass, on loopback addresses, the
page server on PORT and the ad server on PORT + 1 (so that a blocked name,
which leads to this machine's 0.0.0.0, reaches neither): the
page server serves /once.html (one image from AD_NAME) and /poll.html (a new
image from AD_NAME every 200 ms); the ad server answers every request with a
tiny image. The requests are counted in COUNT_DIR: page (the pages), once and
poll (the ad images of each page). Both stop by themselves after SECONDS.
"""
import http.server
import os
import sys
import threading

page_address, ad_address, port, ad_name, count_dir, seconds = sys.argv[1:7]
port = int(port)
lock = threading.Lock()
counts = {"page": 0, "once": 0, "poll": 0}
# A 1x1 GIF.
PIXEL = bytes.fromhex("47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b")


def count(which):
    with lock:
        counts[which] += 1
        with open(os.path.join(count_dir, which + ".new"), "w") as f:
            f.write(str(counts[which]))
        os.replace(os.path.join(count_dir, which + ".new"), os.path.join(count_dir, which))


def page(poll):
    image = f"http://{ad_name}:{port + 1}/{'poll' if poll else 'once'}.gif"
    script = (f"<script>setInterval(function() {{ new Image().src = '{image}?' + Date.now(); }}, 200);</script>"
              if poll else "")
    return (f"<!doctype html><html><head><title>page</title></head><body><p>A page with an ad.</p>"
            f"<img src='{image}?{os.getpid()}'>{script}</body></html>").encode()


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.0: every request a connection of its own, so that no open
    # connection carries a request past a change of the hosts file.
    protocol_version = "HTTP/1.0"

    def do_GET(self):
        ad = self.server.server_address[0] == ad_address
        count(("poll" if self.path.startswith("/poll") else "once") if ad else "page")
        body = PIXEL if ad else page(self.path.startswith("/poll"))
        self.send_response(200)
        self.send_header("Content-Type", "image/gif" if ad else "text/html")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


for name in counts:
    with open(os.path.join(count_dir, name), "w") as f:
        f.write("0")
servers = [http.server.ThreadingHTTPServer(endpoint, Handler) for endpoint in ((page_address, port), (ad_address, port + 1))]
for server in servers:
    threading.Thread(target=server.serve_forever, daemon=True).start()
print("servers: ready", flush=True)
threading.Event().wait(float(seconds))
