"""What the real server does with tills that misbehave: floods of connections on a till port, tills that read their answers
slowly or not at all, a port that is taken at start. The tills are written here from the formats that they speak."""

import html
import os
import re
import resource
import socket
import time

import pytest
from harness import BIN_DIR, free_port, is_listening, wait_until
from native_client import Client
from server_fixture import PASSWORD, USER

FLOOD = 10_500
LOGIN_DEADLINE_S = 10
# What the flood may add to the server's resident memory. The 256 connections that are kept, with their threads, add about
# eight times what 32 added (1.2 to 1.5 MB to a release build, 6.7 to 7.6 MB to an address-sanitized one); a thread for each
# connection, or 1.6 kB (6 kB sanitized) kept for each one refused, goes past the bound.
# A sanitizer gives each of the port's threads memory of its own, a megabyte or more: there the count of threads bounds the flood.
FLOOD_MEMORY_KB = None if BIN_DIR.parent.name in ("asan", "tsan") else 16 * 1024


@pytest.fixture
def descriptors():
    """Room for the flood in this process alone."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if hard != resource.RLIM_INFINITY and hard < FLOOD + 1000:
        pytest.skip(f"the hard limit of descriptors, {hard}, is below the flood")
    resource.setrlimit(resource.RLIMIT_NOFILE, (FLOOD + 1000 if hard == resource.RLIM_INFINITY else hard, hard))
    yield
    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))


def tickets(server):
    """The texts of the tickets on the disk now, in the order in which they were stored."""
    return [bubble.payload for bubble in server.recorded("*", kind="ticket")]


def threads_of(server):
    with open(f"/proc/{server.process.pid}/status") as status:
        return int(next(line for line in status if line.startswith("Threads")).split()[1])


def test_a_flood_of_idle_connections_leaves_room_for_tickets_logins_and_web_pages(server, descriptors):
    port = free_port()
    server.configure(tills=[f"0:{port}"])
    server.start()
    wait_until(lambda: is_listening(port), "the till port")
    threads_before = threads_of(server)
    memory_before = server.resident_kb()

    flood = []
    try:
        for _ in range(FLOOD):
            flood.append(socket.create_connection(("127.0.0.1", port), timeout=60))
        # A connection past the cap costs no thread: at most the port's 256 are kept, since a till has no cap of one address.
        assert threads_of(server) <= threads_before + 256 + 8
        memory_during = [server.resident_kb()]
        with socket.create_connection(("127.0.0.1", port), timeout=60, source_address=("127.0.0.2", 0)) as till:
            till.sendall("Caf\xe9 1,20\r\n".encode("cp1252"))
        wait_until(lambda: any(b"Caf\xe9 1,20\r\n" in ticket for ticket in tickets(server)), "the ticket of another till")
        Client(server.native_port, USER, PASSWORD).close()
        front = server.get("/", None)
        assert front.status == 200 and b'<a href="/streams.cgi">' in front.body
        assert server.get("/streams.cgi").status == 200
        memory_during.append(server.resident_kb())
        assert FLOOD_MEMORY_KB is None or max(memory_during) - memory_before < FLOOD_MEMORY_KB
    finally:
        for peer in flood:
            peer.close()
    wait_until(lambda: "connections refused from now on" in html.unescape(server.log()), "the refusal in the log")


def test_what_gives_no_ticket_is_said_and_costs_the_next_document_nothing(server):
    port = free_port()
    server.configure(tills=[f"2:{port}"])
    server.start()
    wait_until(lambda: is_listening(port), "the till port")
    lines = "".join(f"<Line>article {number}</Line>" for number in range(100_000))
    oversized = f"<Magic><Id>1</Id><Ticket>{lines}</Ticket></Magic>".encode()
    good = "<?xml version='1.0' encoding='ISO-8859-1'?><Magic><Id>2</Id><Ticket><Line>Caf\xe9</Line></Ticket></Magic>"
    with socket.create_connection(("127.0.0.1", port), timeout=60) as till:
        till.sendall(oversized + b"garbage\r\n" + good.encode("latin-1"))
    wait_until(lambda: any(b"Caf\xe9\r\n" in ticket for ticket in tickets(server)), "the good ticket")
    assert len(tickets(server)) == 1
    log = html.unescape(server.log())
    assert f"till 'till 1' : 127.0.0.1 sent a document of {len(oversized)} bytes" in log
    assert "till 'till 1' : 127.0.0.1 sent bytes outside any document" in log


def test_a_till_port_taken_at_start_is_listened_to_once_it_is_free(server):
    """The server starts, and says who holds the port: here the test itself."""
    port = free_port()
    server.configure(tills=[f"0:{port}"])
    said = re.compile(rf"till 'till 1' : tcp port {port} is in use by [^:<]*\(pid {os.getpid()}\) : the server starts")
    with socket.create_server(("", port)):
        server.start()
        wait_until(lambda: said.search(html.unescape(server.log())), "the warning")
    wait_until(lambda: "open again" in html.unescape(server.log()), "the port open again")
    with socket.create_connection(("127.0.0.1", port), timeout=60) as till:
        till.sendall(b"back again")
    wait_until(lambda: any(b"back again" in ticket for ticket in tickets(server)), "the ticket")


def magic(text):
    return f"<?xml version='1.0' encoding='ISO-8859-1'?><Magic><Id>1</Id><Ticket><Line>{text}</Line></Ticket></Magic>".encode()


def test_forty_registers_behind_one_router_wait_for_their_first_sale_and_all_send(server):
    port = free_port()
    server.configure(tills=[f"2:{port}"])
    server.start()
    wait_until(lambda: is_listening(port), "the till port")

    def stored(*texts):
        found = b"".join(tickets(server))
        return all(text.encode() in found for text in texts)

    def register():
        return socket.create_connection(("127.0.0.1", port), timeout=60, source_address=("127.0.0.7", 0))

    # At the opening, or after a restart of the server, the registers connect long before their first sale: more than the 32
    # of one address that a listener with logins keeps, and for longer than the time that such a listener gives a login.
    registers = [register() for _ in range(40)]
    try:
        time.sleep(LOGIN_DEADLINE_S + 1)
        for sale in range(2):
            for index, till in enumerate(registers):
                till.sendall(magic(f"register {index} ticket {sale}"))
            with register() as short:
                short.sendall(magic(f"short {sale}"))
            wait_until(lambda: stored(*[f"register {index} ticket {sale}" for index in range(40)], f"short {sale}"),
                       f"sale {sale + 1} of every register, and the ticket of a short connection meanwhile")
    finally:
        for till in registers:
            till.close()
