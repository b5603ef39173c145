"""An FTP server (pyftpdlib) on loopback, for the user "camera" with the password "p@ss word"."""
import argparse
import logging

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("port", type=int)
parser.add_argument("root")
parser.add_argument("--no-mlsd", action="store_true", help="behave like a server that can only list names")
parser.add_argument("--slow", action="store_true", help="transfer 64 KiB a second")
options = parser.parse_args()

FTPHandler.authorizer = DummyAuthorizer()
FTPHandler.authorizer.add_user("camera", "p@ss word", options.root, perm="elradfmw")
FTPHandler.auth_failed_timeout = 0
if options.no_mlsd:
    del FTPHandler.proto_cmds["MLSD"]
if options.slow:
    ThrottledDTPHandler.read_limit = ThrottledDTPHandler.write_limit = 65536
    FTPHandler.dtp_handler = ThrottledDTPHandler
    FTPHandler.use_sendfile = False

logging.basicConfig(level=logging.INFO)
FTPServer(("127.0.0.1", options.port), FTPHandler).serve_forever()
