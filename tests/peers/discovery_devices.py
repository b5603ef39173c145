#!/usr/bin/python3
"""Simulated devices of many makers, for a discovery search across a veth pair.

Each device has an address of its own on --interface (10.9.0.N, which the caller has added) and answers its maker's query only
when that query is right to the byte; a query that differs is reported and left unanswered. Some answer by broadcast. The FLIR and
SURVISION devices announce themselves every 100 ms. The UPnP devices answer an M-SEARCH and serve their descriptions on port 8080;
one sends the header and the body 200 ms apart, one ends its LOCATION line with a bare LF, one is served by lighttpd on port 8082,
and a first device points to port 8081, which accepts and never answers. The screen recorder streams MJPEG on port 7894.

Standard output gets "ready" once every socket is open, then "asked NAME" or "refused NAME" a query.
"""

import argparse
import ctypes
import io
import os
import signal
import socket
import subprocess
import tempfile
import struct
import sys
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument("--interface", required=True)
parser.add_argument("--adapter", required=True, help="the searching adapter's address, which some queries carry")
arguments = parser.parse_args()
ADAPTER = socket.inet_aton(arguments.adapter)
BROADCAST = "255.255.255.255"
lock = threading.Lock()


def say(text):
    with lock:
        print(text, flush=True)


def ip(n):
    return "10.9.0.%d" % n


def mac(n):
    return bytes([0x02, 0, 0, 0, 0, n])


def blob(size=0, *parts):
    data = bytearray(size)
    for position, content in parts:
        if len(data) < position + len(content):
            data.extend(bytes(position + len(content) - len(data)))
        data[position:position + len(content)] = content
    return bytes(data)


def dns_name(*labels, pointer=False):
    return b"".join(bytes([len(label)]) + label for label in labels) + (b"\xc0\x0c" if pointer else b"\0")


def dns_reply(records):
    body = b""
    for name, kind, data in records:
        body += name + struct.pack(">HHIH", kind, 0x8001, 120, len(data)) + data
    return struct.pack(">HHHHHH", 0, 0x8400, 0, len(records), 0, 0) + body


# The queries, byte for byte.
SAMSUNG_B = bytes.fromhex(
    "014C7C13DC92CF28E6A08DD57954920AD4C60E000C00000000000000A8A7000264F94000CD00BADC000000000000000064F94000C80018007CEE1800"
    "64F94000540D3F00C8001800916D1777516D1777D35F91DA0C000000000000000000000270A700020100000000008813000007000B000000FFFFFFFF"
    "881310272E2724271A2742270100000068A70002C0EE180023E0B17770A70002110100000100000068A70002D4EE180000000000108B4500600D5200"
    "2C8B4500108B4500F0EE1800FD9141002C8B450000000000048B4500010000001CEF18009B974100BB974100A3AF93DA000000000000000020EF1800"
    "6C67400040EF1800E803000070FE1800F0F718006CEF")
PANASONIC_ITEMS = [0x1E, 0x20, 0x21, 0x22, 0x23, 0x25, 0x40, 0x44, 0x60, 0x61, 0x80, 0x81, 0x82, 0x83, 0xA0, 0xA1, 0xA2, 0xA3,
                   0xA4, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAD, 0xB0, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7]
QUERIES = {
    "AV_SEARCH": b"AV_SEARCH" + bytes(7) + b"\x01" + bytes(59),
    "ACTi": b"80503736",
    "eneo": b"\x55\xaa\x00\x00",
    "Etrovision": b"ADCT\x05\x0c\x00\x03\xff\xe0\x00\x00",
    "Brickcom": b"WIPCF" + bytes(11) + b"\x6e" + bytes(21) + b"\x01" + ADAPTER + b"\xff\xff\xff\x00\x00" + ADAPTER[:3]
    + ADAPTER[2:3] + b"\xd0\x43\xde\xde\xd0\x43\xdc\xdc" + bytes(5),
    "Fiber SenSys": b"\x00\x00\x00\xf6",
    "screen recorder": b"FIND tovuscreenrecorder",
    "Canon": b"MV-SEARCH * HTTPU\r\nST: VB\r\nOPTION: HOSTNAME\r\n",
    "port 10000 of D-Link": b"\x01\xea\xc7\x59\x19",
    "port 10000 of Vivotek": b"\x01\x78\xd9\x77\x0b",
    "D-Link": b"\xfd\xfd\x03\x00\xa1\x00" + b"\xff" * 6 + bytes(6) + b"\x01\x00\x00\x00",
    "Samsung A": bytes([164, 209, 96, 74, 190, 26, 248, 235, 1, 0]),
    "Samsung B": SAMSUNG_B,
    "Panasonic A": b"\x00\x01\x00\x00\x00\x0d" + bytes(4) + b"\x00\x00\x1b\x11\xb4\x18\x54" + ADAPTER
    + b"\x00\x01\x20\x11\x1e\x11\x23\x1f\x1e\x19\x13\x00\x00\x02" + bytes(12) + b"\xff\xff\x06\x1e",
    "Panasonic B": b"\x00\x01\x00\x40\x00\x0d" + bytes(4) + b"\x00\x00\x00\x1e\xc9\x31\x09\xfe" + ADAPTER
    + b"\x00\x00\x20\x11\x1e\x11\x23\x1f\x1e\x19\x13" + bytes(15) + b"\xff\xf0"
    + b"".join(struct.pack(">H", item) for item in PANASONIC_ITEMS) + b"\xff\xff\x18\x8a",
    "Sony": b"\x02ENQ:allinfo\xff\x03",
    "Advantech 1": b"MADA\x00\x00\x00\x83\x01\x00\x50\x00\xb0\x23\x56" + bytes(38) + b"\x10" + bytes(6),
    "Advantech 2": b"MADA\x00\x00\x00\x83\x01\x00\x50\x00\x00\x00\x00" + bytes(38) + b"\x20" + bytes(6),
    "PlusTek": b"SQ610\x20\x10" + bytes(16) + b"\x10\x06" + bytes(6) + b"\x21\x10" + bytes(16) + b"\x11\x04" + bytes(4)
    + b"\x12\x04" + bytes(4) + b"\x13\x04" + bytes(4) + b"\x14\x05" + bytes(5) + b"\x1f\x04" + bytes(180),
    "IQinVision": b"\x01\x01\x00\x00\x00\xff\x00\x00",
    "Arecont": b"Arecont_Vision-AV2000\x01",
    "Hunt": b"PCEdit\x02" + bytes(19) + b"\x02" + bytes(7) + b"\x02" + bytes(28) + b"\x02" + bytes(14),
    "AXIS": bytes(5) + b"\x01" + bytes(6) + dns_name(b"_axis-video", b"_tcp", b"local") + b"\x00\x0c\x00\x01",
    "MOBOTIX": bytes(5) + b"\x01" + bytes(6) + dns_name(b"_http", b"_tcp", b"local") + b"\x00\x0c\x00\x01",
}
assert len(QUERIES["Hunt"]) == 78 and len(SAMSUNG_B) == 262 and len(QUERIES["Panasonic B"]) == 116 and len(QUERIES["PlusTek"]) == 256


def is_bosch(query):
    return len(query) == 12 and query[:4] == b"\x99\x39\xa4\x27" and query[8:] == b"\x00\x00\x06\xde"


def port_10000(key, model, tag, n):
    return blob(0, (0, b"\x02" + key), (7, model), (30, b"\x02\x06" + mac(n) + b"\x01\x01" + socket.inet_aton(ip(n))), (60, tag))


BOSCH_XML = (b"<reply><device><friendlyName>Dinion</friendlyName><physAddress>00-07-5f-00-00-21</physAddress>"
             b"<unitIPAddress>10.9.0.21</unitIPAddress></device></reply>")
MOBOTIX_TXT = b"\x1efull_name.mobotix.com=M16B-Sec"

# (query name or test, the port it comes to, then the answers: source address, bytes, destination port or None for the sender's,
# and whether it goes by broadcast)
ROWS = [
    ("AV_SEARCH", 7777, [(ip(10), blob(0, (3, b"\x01"), (5, mac(10))), 3332, False)]),
    ("ACTi", 6005, [(ip(11), blob(0, (0, b"ACTi"), (36, b"KCM-5311\0\0\0" + ip(11).encode()), (92, b"00:0f:7c:00:00:11")),
                     6006, False)]),
    ("eneo", 8992, [(ip(12), blob(0, (0, b"\x55\xaa\x00\x00\x88\x16"), (6, mac(12)), (20, socket.inet_aton(ip(12)))), None,
                     False)]),
    ("Etrovision", 32154, [(ip(13), blob(0, (0, b"ENCP"), (9, mac(13)), (17, b"\x06ET-200")), None, False),
                           (ip(14), blob(0, (0, b"ENCP"), (9, mac(14)), (17, b"\x07NG-3010")), None, False)]),
    ("Brickcom", 14675, [(ip(15), blob(448, (10, b"MyIP=10.9.0.15" + bytes(3) + b"02:00:00:00:00:0f"),
                                       (200, b"Brickcom Corporation\0\0FB-100Ap")), None, False)]),
    ("Fiber SenSys", 30718, [(ip(16), blob(30, (8, b"FS"), (24, mac(16))), None, False)]),
    ("screen recorder", 7001, [(ip(19), b"tovuscreenrecorder\0name=tovuscreenrecorder\0mac=02-00-00-00-00-13\0ip=10.9.0.19",
                                None, False)]),
    ("Canon", 52220, [(ip(20), b"HTTP/1.1 HTTPU 200 OK\r\nSERVER: VB-H43/1.0\r\n", None, False)]),
    (is_bosch, 1757, [(ip(21), BOSCH_XML, None, False)]),
    ("port 10000 of D-Link", 10000, [(ip(22), port_10000(b"\xea\xc7\x59\x19", b"IP8330-W", b"VVTK", 22), None, False),
                                     (ip(23), port_10000(b"\xea\xc7\x59\x19", b"DCS-4701E", b"DLNK", 23), None, False)]),
    ("port 10000 of Vivotek", 10000, [(ip(22), port_10000(b"\x78\xd9\x77\x0b", b"IP8330-W", b"VVTK", 22), None, False)]),
    ("D-Link", 62976, [(ip(23), blob(0, (6, mac(23) + socket.inet_aton(ip(23))), (20, b"D-Link\0DCS-4701E")), None, False)]),
    ("Samsung A", 40001, [(ip(24), blob(224, (44, b"SNB-6004"), (100, b"\x01\x40" + mac(24))), 40000, True)]),
    ("Samsung B", 7701, [(ip(25), blob(262, (19, b"00:16:6c:00:00:25"), (109, b"SNP-5200")), None, False)]),
    ("Panasonic A", 10670, [(ip(26), blob(228, (6, mac(26)), (168, b"WV-SP306")), None, False)]),
    ("Panasonic B", 10670, [(ip(27), blob(272, (6, mac(27)), (194, b"WV-SC385")), None, False)]),
    ("Sony", 2380, [(ip(28), b"\x02MAC:08:00:46:00:00:1c\xffIPADR:10.9.0.28\xffMODEL:SNC-CH110\xff\x03", None, False)]),
    ("Advantech 1", 5048, [(ip(29), blob(92, (0, b"MADA"), (13, mac(29)), (80, socket.inet_aton(ip(29)))), None, False)]),
    ("Advantech 2", 5048, [(ip(29), blob(0, (0, b"MADA"), (13, mac(29)), (40, b"\x00\x18ADAM-6050")), None, False)]),
    ("PlusTek", 4000, [(ip(30), blob(0, (0, b"SQ610"), (20, b"\x21\x10PT-100"), (34, mac(30)),
                                      (50, b"\x11\x04" + socket.inet_aton(ip(30)))), None, False)]),
    # An address of 10.9.x.x would hold the TAB that the model follows.
    ("IQinVision", 43282, [(ip(31), blob(0, (0, b"\x01\x04\0\0\0\0"), (6, mac(31)), (32, socket.inet_aton("192.168.0.31")),
                                         (40, b"\tIQ862NE")), 43283, False)]),
    ("Arecont", 69, [(ip(32), blob(0, (0, b"Arecont"), (22, mac(32)), (28, socket.inet_aton(ip(32)))), 4135, True)]),
    ("Hunt", 4022, [(ip(40), blob(0, (0, b"IPCam"), (10, b"eth0" + socket.inet_aton(ip(40))), (30, b"gw"), (37, b"HLC-81M")), 4022,
                     False)]),
]
MDNS_ROWS = [
    ("AXIS", ip(33), dns_reply([(dns_name(b"_axis-video", b"_tcp", b"local"), 12, dns_name(b"AXIS M1065-L - 00408C000021",
                                                                                           pointer=True)),
                                (dns_name(b"axis-00408c000021", b"local"), 1, socket.inet_aton(ip(33))),
                                (b"\xc0\x0c", 16, b"\x09txtvers=1\x17macaddress=00408c000021")])),
    ("MOBOTIX", ip(34), dns_reply([(dns_name(b"mx10-9-0-34", b"local"), 1, socket.inet_aton(ip(34))),
                                   (dns_name(b"mobotix", b"_http", b"_tcp", b"local"), 16, MOBOTIX_TXT)])),
]


def description(maker, model, extra=""):
    return ("<?xml version=\"1.0\"?><root><device><manufacturer>%s</manufacturer><modelNumber>%s</modelNumber>%s</device></root>"
            % (maker, model, extra)).encode()


# (search target, address, path, description, whether header and body go apart); lighttpd serves ng.xml
UPNP = [
    ("upnp:rootdevice", ip(39), "/silent.xml", None, False),
    ("upnp:rootdevice", ip(35), "/hik.xml", description("HIKVISION", "DS-2CD2032"), True),
    ("upnp:rootdevice", ip(36), "/zavio.xml", description("Zavio", "F3106"), False),
    ("urn:schemas-upnp-org:device:DigitalSecurityCamera:1", ip(37), "/ng.xml", description("NG", "NG-2000"), False),
    ("urn:schemas-upnp-org:device:Basic:1", ip(38), "/pelco.xml", description("Pelco", "IX30", "<MAC>00:04:7d:00:00:26</MAC>"),
     False),
]


def udp_socket(port=None, group=None):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, arguments.interface.encode())
    if port is not None:
        sock.bind((group or "0.0.0.0", port))
    if group:
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(group) + socket.inet_aton(ip(2)))
    return sock


senders = {}


def send(source, data, destination):
    if source not in senders:
        sock = udp_socket()
        sock.bind((source, 0))
        sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
        senders[source] = sock
    senders[source].sendto(data, destination)


def listen(port, group, handle):
    sock = udp_socket(port, group)

    def run():
        while True:
            handle(*sock.recvfrom(65536))

    threading.Thread(target=run, daemon=True).start()


def serve_port(port, rows, group=None):
    def handle(query, sender):
        matched = [row for row in rows if (row[0](query) if callable(row[0]) else QUERIES[row[0]] == query)]
        if not matched and query not in QUERIES.values() and not is_bosch(query):
            say("refused %d %s" % (port, query.hex()))
        for test, answers in matched:
            say("asked %s" % (test if isinstance(test, str) else "Bosch"))
            for source, data, reply_port, broadcast in answers:
                send(source, data, (BROADCAST if broadcast else sender[0], reply_port or sender[1]))

    listen(port, group, handle)


def serve_mdns():
    def handle(query, _):
        for name, source, answer in MDNS_ROWS:
            if query == QUERIES[name]:
                say("asked " + name)
                send(source, answer, ("224.0.0.251", 5353))

    listen(5353, "224.0.0.251", handle)


def serve_upnp_search():
    def handle(query, sender):
        for target, source, path, _, _ in UPNP:
            expected = ("M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nST: %s\r\nMAN: \"ssdp:discover\"\r\nMX: 3\r\n\r\n"
                        % target).encode()
            if query == expected:
                port = {"/silent.xml": 8081, "/ng.xml": 8082}.get(path, 8080)
                end = "\n" if path == "/zavio.xml" else "\r\n"
                send(source, ("HTTP/1.1 200 OK\r\nST: %s\r\nLOCATION: http://%s:%d%s%s\r\n" % (target, source, port, path, end))
                     .encode(), sender)

    listen(1900, "239.255.255.250", handle)


def read_request(connection):
    request = b""
    while b"\r\n\r\n" not in request:
        chunk = connection.recv(4096)
        if not chunk:
            break
        request += chunk
    return request


def serve_descriptions():
    listener = socket.create_server(("0.0.0.0", 8080), reuse_port=True)
    silent = socket.create_server(("0.0.0.0", 8081), reuse_port=True)
    held = []

    def hold():
        while True:
            held.append(silent.accept()[0])

    def answer(connection):
        with connection:
            request = read_request(connection)
            local = connection.getsockname()[0]
            for _, source, path, body, apart in UPNP:
                prefix = "GET /" if path == "/pelco.xml" else "GET "
                expected = ("%s%s HTTP/1.1\r\nHost: %s:8080\r\nConnection: Keep-Alive\r\nControl: no-cache\r\n\r\n"
                            % (prefix, path, source)).encode()
                if source == local and request == expected:
                    say("asked " + path)
                    connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n")
                    if apart:
                        time.sleep(0.2)
                    connection.sendall(body)
                    return
            say("refused " + request.decode(errors="replace").split("\r\n")[0])

    def accept():
        while True:
            threading.Thread(target=answer, args=(listener.accept()[0],), daemon=True).start()

    threading.Thread(target=hold, daemon=True).start()
    threading.Thread(target=accept, daemon=True).start()


def start_lighttpd():
    folder = tempfile.mkdtemp()
    with open(os.path.join(folder, "ng.xml"), "wb") as file:
        file.write(next(body for _, _, path, body, _ in UPNP if path == "/ng.xml"))
    with open(os.path.join(folder, "lighttpd.conf"), "w") as file:
        file.write('server.document-root = "%s"\nserver.bind = "%s"\nserver.port = 8082\n' % (folder, ip(37)))
    libc = ctypes.CDLL(None)
    server = subprocess.Popen(["/usr/sbin/lighttpd", "-D", "-f", os.path.join(folder, "lighttpd.conf")],
                              preexec_fn=lambda: libc.prctl(1, signal.SIGKILL))  # it ends with us
    while subprocess.run(["sh", "-c", "ss -ltn | grep -q '%s:8082'" % ip(37)]).returncode != 0:
        if server.poll() is not None:
            sys.exit("lighttpd did not start")
        time.sleep(0.02)


def serve_screen():
    from PIL import Image

    picture = io.BytesIO()
    Image.new("RGB", (64, 48), (200, 40, 40)).save(picture, "JPEG")
    frame = b"--B\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n%s\r\n" % (len(picture.getvalue()), picture.getvalue())
    listener = socket.create_server((ip(19), 7894))

    def stream(connection):
        with connection:
            request = read_request(connection)
            if not request:
                return
            say("asked " + request.split(b" ")[1].decode(errors="replace"))
            try:
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=B\r\n\r\n")
                while True:
                    connection.sendall(frame)
                    time.sleep(0.1)
            except OSError:
                return

    def accept():
        while True:
            threading.Thread(target=stream, args=(listener.accept()[0],), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()


def announce():
    flir = b"$LUVEO,A320,1.0"
    survision = [blob(40, (2, mac(18))), blob(448, (4, b"SV-LPR_4"))]
    while True:
        send(ip(17), flir, (BROADCAST, 1005))
        for datagram in survision:
            send(ip(18), datagram, (BROADCAST, 22022))
        time.sleep(0.1)


ports = {}
for row in ROWS:
    ports.setdefault(row[1], []).append((row[0], row[2]))
for port, rows in ports.items():
    serve_port(port, rows, "234.2.2.9" if port == 14675 else None)
serve_mdns()
serve_upnp_search()
serve_descriptions()
start_lighttpd()
serve_screen()
threading.Thread(target=announce, daemon=True).start()
say("ready")
sys.stdin.read()
