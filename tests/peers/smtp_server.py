"""A mail server (aiosmtpd) on loopback, for the user "alerts" with the password "s3cret word". It refuses "nobody@..." (or the
receivers that begin with the text of --refuse), with --busy N it puts off the first N receivers with a temporary refusal, and
with --hold it takes each mail and answers only when told. With --slow S it gives each reply, the greeting included, S seconds
late, as a server that pauses before its greeting or checks each receiver at length.

Each mail, as Python's own parser reads it, becomes the folder N (1, 2, ...) of the root: "envelope", "subject", "text", one file
for each attachment, and "peer", the port of the connection that brought it.
"""
import argparse
import asyncio
import email
import pathlib
import ssl

from aiosmtpd.smtp import SMTP, AuthResult

parser = argparse.ArgumentParser(description=__doc__)
parser.add_argument("port", type=int)
parser.add_argument("root", type=pathlib.Path)
parser.add_argument("--starttls", nargs=2, metavar=("CERTIFICATE", "KEY"))
parser.add_argument("--tls", nargs=2, metavar=("CERTIFICATE", "KEY"))
parser.add_argument("--auth", choices=["LOGIN", "PLAIN"], help="demand a login, by this mechanism only")
parser.add_argument("--refuse", default="nobody@", metavar="TEXT", help="answer 550 to the receivers that begin with TEXT")
parser.add_argument("--busy", type=int, default=0, metavar="N", help="answer 451 to the first N receivers")
parser.add_argument("--hold", action="store_true", help="keep the reply to the end of each mail until the root holds 'release'")
parser.add_argument("--slow", type=float, default=0, metavar="S", help="give each reply S seconds late")
options = parser.parse_args()


def tls_context(files):
    if not files:
        return None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(*files)
    return context


def authenticate(server, session, envelope, mechanism, credentials):
    return AuthResult(success=(credentials.login, credentials.password) == (b"alerts", b"s3cret word"), handled=False)


class Mailbox:
    count = 0
    busy = options.busy

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith(options.refuse):
            return "550 no such user"
        if Mailbox.busy > 0:
            Mailbox.busy -= 1
            return "451 busy, try later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        mail = email.message_from_bytes(envelope.content)
        folder = options.root / "incoming"
        folder.mkdir()
        (folder / "envelope").write_text(" ".join([envelope.mail_from, *envelope.rcpt_tos]))
        (folder / "subject").write_text(str(mail["Subject"]))
        (folder / "peer").write_text(str(session.peer[1]))
        for part in mail.walk():
            if not part.is_multipart():
                (folder / (part.get_filename() or "text")).write_bytes(part.get_payload(decode=True))
        Mailbox.count += 1
        folder.rename(options.root / str(Mailbox.count))
        while options.hold and not (options.root / "release").exists():
            await asyncio.sleep(0.05)
        return "250 OK"


class Server(SMTP):
    in_reply = False  # between the lines of a reply of several lines

    async def push(self, status):
        if not self.in_reply:
            await asyncio.sleep(options.slow)
        self.in_reply = status[3:4] == "-"
        await super().push(status)


def new_session():
    return Server(Mailbox(), hostname="peer", tls_context=tls_context(options.starttls), require_starttls=bool(options.starttls),
                authenticator=authenticate, auth_required=bool(options.auth), auth_require_tls=False,
                auth_exclude_mechanism={"LOGIN", "PLAIN"} - {options.auth})


async def main():
    server = await asyncio.get_running_loop().create_server(new_session, "127.0.0.1", options.port, ssl=tls_context(options.tls))
    await server.serve_forever()


asyncio.run(main())
