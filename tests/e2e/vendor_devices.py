"""Devices of the vendor drivers in the real program, as make-site's --device adds them: pointed at the simulated vendor camera
for their web interface and at the simulated RTSP cameras or a raw port of the vendor camera for their video, and what they
record, read back from the disk and decoded."""

from harness import PATIENCE, wait_until
from server_fixture import frame_digests

SECOND = 10_000_000  # in the units of a bubble's time
CAMERA_USER, CAMERA_PASSWORD = "admin", "p@s&w #1"  # eight characters at most, as a Samsung recorder holds
H264, MPEG4, JPEG = "h264", "mpeg4", "jpeg"
FORMATS = {"H.264": "h264", "MPEG-4": "m4v", "MJPEG": "mjpeg"}


def name_of(code, codec=""):
    return f"d{code:08x}{codec.replace('.', '').replace('-', '').lower()}"


def device_spec(code, vendor, name, source, rtsp, codec=""):
    """`source` is "http" (the device's own port), "raw PORTNAME" (a raw port of its row) or a key of `rtsp`."""
    if source == "http":
        stream_port = vendor.ports[name]
    elif source.startswith("raw "):
        stream_port = vendor.raw_ports[(name, source[4:])]
    else:
        stream_port = rtsp[source].port
    kind = f"/{codec}" if codec else ""
    return f"0x{code:08x}{kind}={CAMERA_USER}:{CAMERA_PASSWORD}@127.0.0.1:{vendor.ports[name]},{stream_port}"


def start_cameras(cameras, devices):
    """One shared RTSP camera a codec, and the vendor camera serving `devices` (name to row)."""
    rtsp = {codec: cameras.rtsp("--shared", "--video", codec) for codec in (H264, MPEG4, JPEG)}
    vendor = cameras.vendor(devices, "--user", CAMERA_USER, "--password", CAMERA_PASSWORD)
    return rtsp, vendor


def recorded_for(server, guid, seconds):
    """The frames of the first `seconds` of recording, once they are on the disk. Only those: the recording goes on while the
    test looks at other streams, and a slow machine must not make the test decode ever more."""
    def enough():
        bubbles = server.recorded(guid)
        return len(bubbles) > 2 and bubbles[-1].time - bubbles[0].time >= seconds * SECOND and bubbles
    bubbles = wait_until(enough, f"{seconds} s of recording", 3 * PATIENCE)
    return [bubble for bubble in bubbles if bubble.time - bubbles[0].time <= seconds * SECOND]


def assert_decodes(bubbles, codec):
    first_key = next(index for index, bubble in enumerate(bubbles) if bubble.is_key)
    payload = b"".join(bubble.payload for bubble in bubbles[first_key:])
    assert frame_digests("-f", FORMATS[codec], "-i", "-", input=payload)


def start_recording(server, cameras, devices):
    """The server recording every device of `devices` ({type code: (row, source)}) with its driver's defaults; the guids of
    their streams, in their order, and the vendor camera."""
    rtsp, vendor = start_cameras(cameras, {name_of(code): row for code, (row, _) in devices.items()})
    server.logins.add((CAMERA_USER, CAMERA_PASSWORD))
    server.configure(devices=[device_spec(code, vendor, name_of(code), source, rtsp) for code, (_, source) in devices.items()],
                     continuous=True)
    server.start()
    return server.guids(), vendor
