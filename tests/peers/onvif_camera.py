#!/usr/bin/python3
"""A strict simulated ONVIF camera: the device, media and PTZ services on loopback, or a WS-Discovery responder.

It checks namespaces, actions, paths, the order of elements and the option ranges, recomputes the password digest, refuses a nonce
that it has seen and a creation time that is not its own, and runs its clock ten minutes late. An encoder reports what was last
written to it. It has no video: its stream URIs
name whatever --uri says (see rtsp_camera.py).

Standard output gets "port N" once it listens, then one line a request: the operation and its values, or "refused OPERATION: why".
A refusal is a SOAP fault of status 400 whose subcode is ter:NotAuthorized for a login that does not hold, ter:InvalidArgVal
otherwise. A line on standard input changes how an operation is answered: "GetProfiles fault", "empty" (status 200 and no response
element), "denied" (status 401 and no body), "stall", "drop" or "normal"; "password WORD" changes the password. It is acknowledged
with "ok" and the line.
"""

import argparse
import base64
import hashlib
import socket
import ssl
import sys
import threading
import urllib.parse
import xml.etree.ElementTree as ET
from datetime import datetime, timedelta, timezone
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from xml.sax.saxutils import escape

SOAP = "http://www.w3.org/2003/05/soap-envelope"
WSS = "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-"
NS = {
    "s": SOAP,
    "wsse": WSS + "wssecurity-secext-1.0.xsd",
    "wsu": WSS + "wssecurity-utility-1.0.xsd",
    "tt": "http://www.onvif.org/ver10/schema",
    "ter": "http://www.onvif.org/ver10/error",
    "a": "http://schemas.xmlsoap.org/ws/2004/08/addressing",
    "d": "http://schemas.xmlsoap.org/ws/2005/04/discovery",
}
SERVICES = {
    "/onvif/device_service": "http://www.onvif.org/ver10/device/wsdl",
    "/services/media": "http://www.onvif.org/ver10/media/wsdl",
    "/services/ptz": "http://www.onvif.org/ver20/ptz/wsdl",
}
DEVICE_IO = "http://www.onvif.org/ver10/deviceIO/wsdl"
SPACES = {
    "Position": ("PositionGenericSpace", "PositionGenericSpace"),
    "Translation": ("TranslationGenericSpace", "TranslationGenericSpace"),
    "Velocity": ("VelocityGenericSpace", "VelocityGenericSpace"),
    "Speed": ("GenericSpeedSpace", "ZoomGenericSpeedSpace"),
}
SIZES = {"JPEG": [(640, 480), (352, 288)], "H264": [(1280, 720), (2048, 1152), (1920, 1080), (1280, 720)]}
RANGES = {"Quality": (1, 11), "FrameRateLimit": (1, 20), "EncodingInterval": (1, 4), "BitrateLimit": (64, 8192), "GovLength": (2, 60)}
LOCK = threading.Lock()


class Refusal(Exception):
    def __init__(self, why, code):
        super().__init__(why)
        self.code = code


def require(condition, why, code="ter:InvalidArgVal"):
    if not condition:
        raise Refusal(why, code)


def deny(condition, why):
    require(condition, why, "ter:NotAuthorized")


def say(*words):
    """Control characters are written as \\xNN, so that every request stays on its line."""
    line = "".join(f"\\x{ord(c):02x}" if ord(c) < 0x20 else c for c in " ".join(str(word) for word in words))
    sys.stdout.buffer.write((line + "\n").encode())
    sys.stdout.buffer.flush()


def now():
    return datetime.now(timezone.utc) - timedelta(minutes=10)


def tt(**elements):
    return "".join(f"<tt:{name}>{content}</tt:{name}>" for name, content in elements.items())


def section(name, token, content=""):
    return f'<{name} token="{token}">{tt(Name=token + " name")}{content}</{name}>'


def span(name):
    return tt(Min=RANGES[name][0], Max=RANGES[name][1])


class Request:
    """The operation element. In paths, "m:" stands for the service's namespace."""

    def __init__(self, element, service):
        self.element, self.names = element, dict(NS, m=service)

    def find(self, path):
        return self.element.find(path, self.names)

    def text(self, path):
        require(self.find(path) is not None, f"no {path}")
        return self.find(path).text or ""

    def vector(self, name):
        values = []
        for axis, space, attributes in zip(("PanTilt", "Zoom"), SPACES[name], ("xy", "x")):
            node = self.find(f"m:{name}/tt:{axis}")
            require(node is None or node.get("space") == f"http://www.onvif.org/ver10/tptz/{axis}Spaces/{space}", "wrong space")
            values += ["-" if node is None else node.get(attribute) for attribute in attributes]
        require(all(value == "-" or -1 <= float(value) <= 1 for value in values), "out of the space")
        return values


class Camera:
    """Each operation answers the content of its response element and the words for its line."""

    def __init__(self, options):
        self.options, self.password, self.nonces, self.modes = options, options.password, set(), {}
        self.position, self.presets, self.preset_count, self.written = ["0.25", "-0.5", "0.125"], {}, 0, {}
        self.sources = [f"source{n}" for n in range(options.sources)]
        self.profiles = {f"{kind}{n}": (source, encoding) for n, source in enumerate(self.sources)
                         for kind, encoding in (("spare", "H264"), ("still", "JPEG"), ("main", "H264"))
                         if kind == "main" or not options.one_profile}

    def check_signature(self, envelope):
        token = envelope.find("s:Header/wsse:Security/wsse:UsernameToken", NS)
        deny(token is not None, "unsigned")
        password, nonce, created = (token.find(name, NS) for name in ("wsse:Password", "wsse:Nonce", "wsu:Created"))
        require(password.get("Type") == WSS + "username-token-profile-1.0#PasswordDigest", "wrong password type")
        require(nonce.get("EncodingType") == WSS + "soap-message-security-1.0#Base64Binary", "wrong nonce encoding")
        deny(nonce.text not in self.nonces, "replay")
        self.nonces.add(nonce.text)
        digest = hashlib.sha1(base64.b64decode(nonce.text) + created.text.encode() + self.password.encode()).digest()
        deny(token.findtext("wsse:Username", namespaces=NS) == self.options.user, "unknown user")
        deny(password.text == base64.b64encode(digest).decode(), "wrong password")
        return datetime.strptime(created.text, "%Y-%m-%dT%H:%M:%S.%f%z")

    def serve(self, path, content_type, envelope, name):
        service = SERVICES.get(path)
        element = envelope.find("s:Body", NS)[0]
        require(envelope.tag == f"{{{SOAP}}}Envelope" and element.tag == f"{{{service}}}{name}", "wrong namespace or path")
        action = f"{DEVICE_IO if 'Relay' in name else service}/{name}"
        require(content_type == f'application/soap+xml; charset=UTF-8; action="{action}"', "wrong action")
        if name == "GetSystemDateAndTime" and self.options.signed_clock:
            self.check_signature(envelope)
        elif self.password and (name != "GetSystemDateAndTime" or len(envelope.find("s:Header", NS))):
            deny(abs(self.check_signature(envelope) - now()) < timedelta(minutes=2), "wrong time")
        request = Request(element, service)
        if path == "/services/ptz":
            token = request.text("m:ProfileToken")
            require(token.startswith("main"), f"no PTZ in profile {token}")
        content, *words = getattr(self, name)(request)
        say(name, *words)
        return f'<m:{name}Response xmlns:m="{service}">{content}</m:{name}Response>'

    def GetSystemDateAndTime(self, _):
        def fields(t):
            return tt(Time=tt(Hour=t.hour, Minute=t.minute, Second=t.second), Date=tt(Year=t.year, Month=t.month, Day=t.day))
        utc = now()
        times = tt(DateTimeType="NTP", DaylightSavings="false", UTCDateTime=fields(utc), LocalDateTime=fields(utc + timedelta(hours=2)))
        return (f"<m:SystemDateAndTime>{times}</m:SystemDateAndTime>",)

    def GetCapabilities(self, request):
        require(request.text("m:Category") == "All", "wrong category")
        far, tcp = "http://192.0.2.1:8080", str(not self.options.udp_only).lower()
        streaming = tt(RTPMulticast="false", RTP_TCP=tcp, RTP_RTSP_TCP=tcp)
        parts = tt(Device=tt(XAddr=far + "/onvif/device_service", IO=tt(InputConnectors=1, RelayOutputs=self.options.relays)),
                   Media=tt(XAddr=far + "/services/media", StreamingCapabilities=streaming), PTZ=tt(XAddr=far + "/services/ptz"))
        return (f"<m:Capabilities>{parts}</m:Capabilities>",)

    def GetNetworkInterfaces(self, _):
        def interface(n, dhcp):
            config = tt(Manual=tt(Address=f"10.0.{n}.5", PrefixLength=24), FromDHCP=tt(Address=f"10.9.{n}.7", PrefixLength=16), DHCP=dhcp)
            state = tt(Enabled="true", Info=tt(Name=f"eth{n}", HwAddress=f"02:00:00:00:00:0{n}"), IPv4=tt(Enabled="TRUE", Config=config))
            return f'<m:NetworkInterfaces token="if{n}">{state}</m:NetworkInterfaces>'
        return (interface(0, "true") + interface(1, "false"),)

    def SetNetworkInterfaces(self, request):
        ipv4 = "m:NetworkInterface/tt:IPv4/"
        block = ipv4 + ("tt:FromDHCP/" if request.text(ipv4 + "tt:DHCP") == "true" else "tt:Manual/")
        paths = "m:InterfaceToken", "m:NetworkInterface/tt:Enabled", ipv4 + "tt:Enabled", ipv4 + "tt:DHCP", block + "tt:Address", block + "tt:PrefixLength"
        return "<m:RebootNeeded>True</m:RebootNeeded>", *map(request.text, paths)

    def SystemReboot(self, _):
        return ("<m:Message>Rebooting</m:Message>",)

    def GetUsers(self, _):
        users = (self.options.user, "Administrator"), ("guest", "Visitor"), *((name, "Operator") for name in self.options.operator)
        return ("".join(f"<m:User>{tt(Username=escape(name), UserLevel=level)}</m:User>" for name, level in users),)

    def SetUser(self, request):
        self.password = request.text("m:User/tt:Password")
        return "", request.text("m:User/tt:Username"), self.password, request.text("m:User/tt:UserLevel")

    def GetRelayOutputs(self, _):
        relay = '<m:RelayOutputs token="relay&amp;{}">' + tt(Properties=tt(Mode="Bistable")) + "</m:RelayOutputs>"
        return ("".join(relay.format(n) for n in range(self.options.relays)),)

    def SetRelayOutputState(self, request):
        return "", request.text("m:RelayOutputToken"), request.text("m:LogicalState")

    def GetVideoSources(self, _):
        picture = tt(Framerate=29.97, Resolution=tt(Width=1920, Height=1080))
        return ("".join(f'<m:VideoSources token="{source}">{picture}</m:VideoSources>' for source in self.sources),)

    def encoder(self, name, profile):
        encoding = self.profiles[profile][1]
        width, height = SIZES[encoding][0]
        values = dict(Quality=4.5, FrameRateLimit=12, EncodingInterval=2, BitrateLimit=3000, GovLength=33, H264Profile="High")
        encoding, width, height = self.written.get(profile, {}).get("size", (encoding, width, height))
        values.update(self.written.get(profile, {}))
        rates = tt(**{name: values[name] for name in ("FrameRateLimit", "EncodingInterval", "BitrateLimit")})
        content = tt(UseCount=1, Encoding=encoding, Resolution=tt(Width=width, Height=height), Quality=values["Quality"], RateControl=rates)
        content += tt(H264=tt(GovLength=values["GovLength"], H264Profile=values["H264Profile"])) if encoding == "H264" else ""
        group = tt(Address=tt(Type="IPv4", IPv4Address="239.1.2.3"), Port=65535, TTL=5, AutoStart="true")
        return section(name, "enc-" + profile, content + tt(Multicast=group, SessionTimeout="PT60S"))

    def GetProfiles(self, _):
        def profile(token, source):
            view = tt(SourceToken=source) + '<tt:Bounds x="8" y="4" width="1920" height="1080"/>'
            content = section("tt:VideoSourceConfiguration", "view", view) + self.encoder("tt:VideoEncoderConfiguration", token)
            if token.startswith("main"):
                content += section("tt:AudioSourceConfiguration", "mic", tt(SourceToken="line"))
                content += section("tt:AudioEncoderConfiguration", "g711", tt(Encoding="G711", Bitrate=64, SampleRate=8))
                content += section("tt:PTZConfiguration", "head")
            return section("m:Profiles", token, content).replace(">", ' fixed="true">', 1)
        return ("".join(profile(token, source) for token, (source, _) in self.profiles.items()),)

    def GetVideoEncoderConfigurations(self, _):
        return ("".join(self.encoder("m:Configurations", token) for token in self.profiles),)

    def GetVideoEncoderConfigurationOptions(self, request):
        profile, configuration = (request.find(f"m:{name}Token") for name in ("Profile", "Configuration"))
        require(profile is not None or configuration is not None, "no token")
        require(profile is None or profile.text in self.profiles, f"no such profile {profile is not None and profile.text}")
        require(configuration is None or configuration.text.removeprefix("enc-") in self.profiles,
                f"no such configuration {configuration is not None and configuration.text}")
        token = profile.text if profile is not None else configuration.text

        def block(encoding):
            sizes = "".join(tt(ResolutionsAvailable=tt(Width=width, Height=height)) for width, height in SIZES[encoding])
            return sizes + tt(FrameRateRange=span("FrameRateLimit"), EncodingIntervalRange=span("EncodingInterval"))
        # As cameras do: the GOP range in the encoding's own section, as the schema has it, and the bit rate range in the extension
        # for H.264 but in the section itself for JPEG.
        h264 = block("H264") + tt(GovLengthRange=span("GovLength")) + tt(H264ProfilesSupported="Baseline") + tt(H264ProfilesSupported="High")
        rates = tt(BitrateRange=span("BitrateLimit"))
        extension = tt(JPEG=block("JPEG"), H264=block("H264") + tt(H264ProfilesSupported="High") + rates)
        options = tt(QualityRange=span("Quality"), JPEG=block("JPEG") + rates, H264=h264, Extension=extension)
        return f"<m:Options>{options}</m:Options>", token

    def SetVideoEncoderConfiguration(self, request):
        def value(name):
            return request.text(f"m:Configuration//tt:{name}")
        encoding, configuration = value("Encoding"), request.find("m:Configuration")
        require(value("Name") == configuration.get("token") + " name", f"renamed to {value('Name')}")
        order = ["Name", "UseCount", "Encoding", "Resolution", "Quality", "RateControl", *["H264"] * (encoding == "H264"), "Multicast", "SessionTimeout"]
        require([child.tag for child in configuration] == [f"{{{NS['tt']}}}{name}" for name in order], "wrong elements")
        require(request.text("m:ForcePersistence") == "true" and (int(value("Width")), int(value("Height"))) in SIZES[encoding], "wrong size")
        numbers = [name for name in RANGES if name != "GovLength" or encoding == "H264"]
        for name in numbers:
            require(RANGES[name][0] <= int(value(name)) <= RANGES[name][1], f"{name} {value(name)} is out of range")
        others = ["H264Profile"] * (encoding == "H264") + ["IPv4Address", "Port", "TTL", "AutoStart", "SessionTimeout"]
        kept = {name: value(name) for name in numbers + others[:encoding == "H264"]}
        self.written[configuration.get("token").removeprefix("enc-")] = dict(kept, size=(encoding, value("Width"), value("Height")))
        return "", configuration.get("token"), encoding, f"{value('Width')}x{value('Height')}", *map(value, numbers + others)

    def GetStreamUri(self, request):
        token = request.text("m:ProfileToken")
        require(token in self.profiles and request.text("m:StreamSetup/tt:Stream") == "RTP-Unicast", f"no such stream {token}")
        uri = tt(Uri=f"{self.options.uri}/{token}?a=1&amp;b=2", InvalidAfterConnect="false")
        return f"<m:MediaUri>{uri}</m:MediaUri>", token, request.text("m:StreamSetup/tt:Transport/tt:Protocol")

    def AbsoluteMove(self, request):
        self.position = request.vector("Position")
        return "", *self.position

    def RelativeMove(self, request):
        return "", *request.vector("Translation")

    def ContinuousMove(self, request):
        return "", *request.vector("Velocity")

    def Stop(self, _):
        return ("",)

    def GetStatus(self, _):
        axes = '<tt:PanTilt x="{}" y="{}"/><tt:Zoom x="{}"/>'.format(*self.position)
        return (f"<m:PTZStatus>{tt(Position=axes, MoveStatus=tt(PanTilt='IDLE', Zoom='IDLE'))}</m:PTZStatus>",)

    def preset(self, request):
        token = request.text("m:PresetToken")
        require(token in self.presets, f"no such preset {token}")
        return token

    def SetPreset(self, request):
        self.preset_count += 1
        token = f"{self.options.preset_prefix}{self.preset_count}" if request.find("m:PresetToken") is None else self.preset(request)
        self.presets[token] = request.text("m:PresetName")
        return f"<m:PresetToken>{escape(token)}</m:PresetToken>", token, self.presets[token]

    def GotoPreset(self, request):
        return "", self.preset(request), *request.vector("Speed")

    def RemovePreset(self, request):
        token = self.preset(request)
        del self.presets[token]
        return "", token


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *_):
        pass

    # RCP+ over HTTP, which Bosch devices answer beside their ONVIF services: three inputs, four outputs, inputs of odd number
    # closed. With --rcp-errors every command is refused, and with --rcp-refused-input the reads of that input.
    RCP_VALUES = {"0x01db": 3, "0x01dc": 4}
    RCP_WRITES = ("0x01c1", "0x0bf6")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path != "/rcp.xml":
            self.reply_bytes(404, b"", "text/plain")
            return
        query = dict(urllib.parse.parse_qsl(url.query))
        command, number = query.get("command", "").lower(), query.get("num", "0")
        say("RCP", command, number, query.get("payload", ""))
        if command == "0x01c0":
            value = int(number) % 2
        else:
            value = self.RCP_VALUES.get(command, 0 if command in self.RCP_WRITES else None)
        options = self.server.camera.options
        refused = options.rcp_errors or (command == "0x01c0" and number == str(options.rcp_refused_input))
        result = "<err>0x40</err>" if value is None or refused else f"<hex>0x{value:08x}</hex>"
        text = f"<rcp><command><hex>{command}</hex></command><num>{number}</num><result>{result}</result></rcp>"
        self.reply_bytes(200, text.encode(), "text/xml")

    def reply_bytes(self, status, data, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", len(data))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        camera = self.server.camera
        try:
            envelope = ET.fromstring(self.rfile.read(int(self.headers["Content-Length"])))
        except ET.ParseError as error:
            say(f"malformed request: {error}")
            self.reply_bytes(400, b"", "text/plain")
            return
        name = envelope.find("s:Body", NS)[0].tag.split("}")[1]
        with LOCK:
            mode = camera.modes.get(name, "normal")
            try:
                require(mode == "normal", mode)
                status, body = 200, camera.serve(self.path, self.headers["Content-Type"], envelope, name)
            except Refusal as why:
                say(f"refused {name}: {why}")
                code = f"<s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>{why.code}</s:Value></s:Subcode></s:Code>"
                fault = f"<s:Fault>{code}<s:Reason><s:Text xml:lang=\"en\">{why}</s:Text></s:Reason></s:Fault>"
                status, body = (200, "") if mode == "empty" else (400, fault)
        if mode in ("stall", "drop"):
            self.close_connection = mode == "drop"
        elif mode == "denied":
            self.reply_bytes(401, b"", "text/plain")
        else:
            names = f'xmlns:s="{SOAP}" xmlns:tt="{NS["tt"]}" xmlns:ter="{NS["ter"]}"'
            self.reply(status, f'<s:Envelope {names}><s:Body>{body}</s:Body></s:Envelope>')

    def reply(self, status, text):
        text = '<?xml version="1.0" encoding="UTF-8"?>\r\n' + text
        self.send_response(status)
        self.send_header("Content-Type", "application/soap+xml; charset=utf-8")
        if self.server.camera.options.unusual:
            data = ("\ufeff\r\n" + text.replace("<tt:", "<ns7:").replace("</tt:", "</ns7:").replace("xmlns:tt", "xmlns:ns7")).encode()
            pieces = [data[at:at + 97] for at in range(0, len(data), 97)] + [b""]
            self.send_header("Transfer-Encoding", "chunked")
            data = b"".join(b"%x\r\n%s\r\n" % (len(piece), piece) for piece in pieces)
        else:
            data = text.encode()
            self.send_header("Content-Length", len(data))
        self.end_headers()
        self.wfile.write(data)


def answer_probes(address, scopes, service):
    """Every probe for a video transmitter is answered once for each of the scope lists."""
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("", 3702))
    udp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton("239.255.255.250") + socket.inet_aton(address))
    say("port", 3702)
    services = service or f"http://{address}/a http://[::1]/a"
    seen = set()
    while True:
        data, sender = udp.recvfrom(65536)
        probe = Request(ET.fromstring(data), None)
        require(probe.text("s:Header/a:Action") == NS["d"] + "/Probe", "wrong action")
        require(probe.text("s:Header/a:To") == "urn:schemas-xmlsoap-org:ws:2005:04:discovery", "wrong target")
        require(b'xmlns:dn="http://www.onvif.org/ver10/network/wsdl"' in data, "wrong namespace")
        require(probe.text("s:Header/a:MessageID") not in seen, "repeated message")
        seen.add(probe.text("s:Header/a:MessageID"))
        kind = probe.text("s:Body/d:Probe/d:Types")
        for scope in scopes if kind == "dn:NetworkVideoTransmitter" else []:
            match = f"<d:Scopes>{scope}</d:Scopes><d:XAddrs>{services}</d:XAddrs>"
            body = f"<d:ProbeMatches><d:ProbeMatch>{match}</d:ProbeMatch></d:ProbeMatches>"
            udp.sendto(f'<s:Envelope xmlns:s="{SOAP}" xmlns:d="{NS["d"]}"><s:Body>{body}</s:Body></s:Envelope>'.encode(), sender)
        say("Probe", kind, "from", sender[0], "usual port" if sender[1] == 50590 else "other port")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="", help="without one, nothing need be signed")
    parser.add_argument("--operator", action="append", default=[], help="a further user to list")
    parser.add_argument("--signed-clock", action="store_true", help="even the clock is told only to a signed request")
    parser.add_argument("--sources", type=int, default=1)
    parser.add_argument("--relays", type=int, default=2)
    parser.add_argument("--preset-prefix", default="p&", help="what the tokens of the presets that it makes begin with")
    parser.add_argument("--uri", default="rtsp://192.0.2.1", help="what the stream URIs begin with")
    parser.add_argument("--one-profile", action="store_true")
    parser.add_argument("--udp-only", action="store_true")
    parser.add_argument("--rcp-errors", action="store_true", help="refuse every RCP+ command")
    parser.add_argument("--rcp-refused-input", type=int, help="refuse the RCP+ reads of that input")
    parser.add_argument("--unusual", action="store_true", help="chunked replies, other prefixes, a byte-order mark")
    parser.add_argument("--tls", nargs=2, metavar=("CERTIFICATE", "KEY"))
    parser.add_argument("--discovery", nargs="+", metavar="TEXT", help="answer probes instead: an adapter's address, then scope lists")
    parser.add_argument("--announce", metavar="URL", help="the device service that the answers to probes name")
    parser.add_argument("--address", default="127.0.0.1", help="where the services listen, in a network of the test's own")
    parser.add_argument("--port", type=int, default=0, help="where the services listen; any free port by default")
    options = parser.parse_args()
    if options.discovery:
        answer_probes(options.discovery[0], options.discovery[1:], options.announce)

    server = ThreadingHTTPServer((options.address, options.port), Handler)
    server.camera = Camera(options)
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*options.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    say("port", server.server_address[1])
    for line in sys.stdin:
        with LOCK:
            operation, mode = line.split()
            if operation == "password":
                server.camera.password = mode
            else:
                server.camera.modes[operation] = mode
            say("ok", operation, mode)


if __name__ == "__main__":
    main()
