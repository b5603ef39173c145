"""An FTP server (pyftpdlib) on loopback, for the user "camera" with the password "p@ss word"."""
import argparse
import fnmatch
import logging
import os

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("port", type=int)
parser.add_argument("root")
parser.add_argument("--no-mlsd", action="store_true", help="behave like a server that can only list names")
parser.add_argument("--slow", action="store_true", help="transfer 64 KiB a second")
parser.add_argument("--slow-login", type=float, default=0, metavar="S",
                    help="give the greeting and the replies to USER and PASS each S seconds late")
parser.add_argument("--refuse", metavar="PATTERN", help="answer 553 to every upload of a file whose name matches")
options = parser.parse_args()


class Handler(FTPHandler):
    def handle(self):
        self.later(super().handle)

    def process_command(self, cmd, *args, **kwargs):
        if cmd in ("USER", "PASS"):
            self.later(super().process_command, cmd, *args, **kwargs)
        else:
            super().process_command(cmd, *args, **kwargs)

    def later(self, work, *args, **kwargs):
        """Does the work once the delay has passed, unless the client has gone by then."""
        def run():
            if not self._closed:
                work(*args, **kwargs)
        if options.slow_login:
            self.ioloop.call_later(options.slow_login, run)
        else:
            work(*args, **kwargs)

    def ftp_STOR(self, file, mode="w"):
        if options.refuse and fnmatch.fnmatch(os.path.basename(file), options.refuse):
            self.respond("553 Not allowed.")
            return None
        return super().ftp_STOR(file, mode)


Handler.authorizer = DummyAuthorizer()
Handler.authorizer.add_user("camera", "p@ss word", options.root, perm="elradfmw")
Handler.auth_failed_timeout = 0
if options.no_mlsd:
    Handler.proto_cmds = {name: value for name, value in FTPHandler.proto_cmds.items() if name != "MLSD"}
if options.slow:
    ThrottledDTPHandler.read_limit = ThrottledDTPHandler.write_limit = 65536
    Handler.dtp_handler = ThrottledDTPHandler
    Handler.use_sendfile = False

logging.basicConfig(level=logging.INFO)
FTPServer(("127.0.0.1", options.port), Handler).serve_forever()
