"""tsa_server.py DIR: a throw-away RFC 3161 time-stamping server on a free
loopback port, for the signing test. DIR holds tsa.pem, tsa.key (a certificate
for time stamping) and ca.pem (its root); `openssl ts -reply` answers each
request. Prints the port, then serves until it is stopped."""
import http.server
import os
import subprocess
import sys
import tempfile

folder = sys.argv[1]
config = os.path.join(folder, "tsa.cnf")
with open(config, "w") as f:
    f.write(f"""[ tsa ]
default_tsa = test
[ test ]
serial = {folder}/serial
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
ess_cert_id_alg = sha256
""")
with open(os.path.join(folder, "serial"), "w") as f:
    f.write("01\n")


class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        with tempfile.TemporaryDirectory() as scratch:
            with open(f"{scratch}/query", "wb") as f:
                f.write(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", f"{scratch}/query",
                                   "-signer", f"{folder}/tsa.pem", "-inkey", f"{folder}/tsa.key",
                                   "-chain", f"{folder}/ca.pem", "-out", f"{scratch}/reply"], capture_output=True)
            if made.returncode != 0:
                self.send_error(500, made.stderr.decode(errors="replace").strip())
                return
            with open(f"{scratch}/reply", "rb") as f:
                reply = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
