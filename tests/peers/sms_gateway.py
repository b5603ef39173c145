"""An SMS gateway on loopback. It prints the path and the decoded query of each request, and answers with the file given."""
import argparse
import http.server
import pathlib
import ssl
import urllib.parse

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("port", type=int)
parser.add_argument("answer", type=pathlib.Path, help="holds a status, a blank and the body")
parser.add_argument("--tls", nargs=2, metavar=("CERTIFICATE", "KEY"))
options = parser.parse_args()


class Gateway(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        print(url.path, *(f"[{name}={value}]" for name, value in urllib.parse.parse_qsl(url.query)), flush=True)
        status, body = options.answer.read_bytes().split(b" ", 1)
        self.send_response(int(status))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.HTTPServer(("127.0.0.1", options.port), Gateway)
if options.tls:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*options.tls)
    server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
