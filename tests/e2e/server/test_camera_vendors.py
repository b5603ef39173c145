"""The ACTi, Arecont, AVTECH and Digitus, Basler, Brickcom, D-Link and Dynsa drivers, each type code made by the factory as an
operator adds it, against the simulated vendor camera and, for RTSP, the simulated camera."""

import struct
import urllib.parse

from harness import wait_until
from server_fixture import ffmpeg
from vendor_devices import (CAMERA_PASSWORD, CAMERA_USER, H264, MPEG4, assert_decodes, device_spec, name_of, recorded_for,
                            start_cameras, start_recording)

ACTI_CAMERAS = [0x01130000 + model for model in range(0x01, 0x17) if model != 0x0C]
ACTI_RAW_MPEG4 = 0x0113000C
ACTI_SERVERS = [0x02040001, 0x02040002]
ARECONT = [0x010A0000 + model for model in range(1, 7)]
AVTECH = [0x01150001, 0x01150002, 0x01150003, 0x01150004, 0x01120001, 0x01120002]
BASLER, BRICKCOM, DYNSA = 0x01230001, 0x01180001, 0x011A0002
DLINK_5220, DLINK_UNIVERSAL = 0x01050003, 0x01050011
DLINK_SINGLE_CODEC = [0x01050004, 0x01050008, 0x01050009, 0x0105000A, 0x0105000C, 0x0105000D, 0x0105000E, 0x0105000F]
DLINK_NIPCA = [0x01050012, 0x01050013, 0x01050014]

# Type code to (row of the simulated vendor camera, where the video comes from).
EVERY_CODE = {
    **{code: ("acti", H264) for code in ACTI_CAMERAS + ACTI_SERVERS},
    ACTI_RAW_MPEG4: ("acti", "raw mpeg4"),
    **{code: ("arecont", H264) for code in ARECONT},
    **{code: ("avtech", H264) for code in AVTECH},
    BASLER: ("basler", H264),
    BRICKCOM: ("brickcom", H264),
    DLINK_5220: ("dlink", MPEG4),
    **{code: ("dlink", H264) for code in DLINK_SINGLE_CODEC + DLINK_NIPCA},
    DLINK_UNIVERSAL: ("dlink-nipca-1.9.4", H264),
    DYNSA: ("dynsa", H264),
}

# A class of each kind, with a codec that is not the driver's first choice: (type code, codec, row, video source).
OTHER_CLASSES = [
    (0x01130003, "MJPEG", "acti", "raw jpeg"),      # raw JPEG pictures after the login
    (0x01130003, "MPEG-4", "acti", MPEG4),
    (0x0113000B, "MJPEG", "acti", "jpeg"),
    (0x01130015, "MJPEG", "acti", "jpeg"),          # the second generation, 7 s after its request
    (0x010A0001, "MJPEG", "arecont", "http"),
    (BASLER, "MJPEG", "basler", "http"),
    (BASLER, "MPEG-4", "basler", MPEG4),
    (BRICKCOM, "MJPEG", "brickcom", "jpeg"),
    (BRICKCOM, "MPEG-4", "brickcom", MPEG4),
    (0x01120001, "MJPEG", "avtech", "jpeg"),
    (0x01120001, "MPEG-4", "avtech", MPEG4),
    (0x01050004, "MJPEG", "dlink", "http"),
    (0x01050004, "MPEG-4", "dlink", MPEG4),
    (DYNSA, "MJPEG", "dynsa", "jpeg"),
]

def test_every_type_code_records_ten_seconds_that_decode(server, cameras):
    guids, vendor = start_recording(server, cameras, EVERY_CODE)
    channels = 2 * 4
    assert len(guids) == len(EVERY_CODE) - len(ACTI_SERVERS) + channels
    for guid, code in zip(guids, [code for code in EVERY_CODE for _ in range(4 if code in ACTI_SERVERS else 1)]):
        codec = "MPEG-4" if code in (ACTI_RAW_MPEG4, DLINK_5220) else "H.264"
        assert_decodes(recorded_for(server, guid, 10), codec)
    # The driver's defaults keep the camera's own encoder settings, and the request says only what the stream needs.
    encoder = [request for request in vendor.requests(name_of(0x01130001)) if request.startswith("GET /cgi-bin/encoder?")]
    assert encoder and encoder[0] == "GET /cgi-bin/encoder?USER=admin&PWD=p%40s%26w%20%231&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=H264"


def test_every_stream_class_sets_the_camera_up_with_its_own_settings(server, cameras):
    rtsp, vendor = start_cameras(cameras, {name_of(code, codec): row for code, codec, row, _ in OTHER_CLASSES} |
                                 {name_of(code): row for code, (row, _) in EVERY_CODE.items() if code not in ACTI_SERVERS})
    server.logins.add((CAMERA_USER, CAMERA_PASSWORD))
    specs = [device_spec(code, vendor, name_of(code, codec), source, rtsp, codec) for code, codec, _, source in OTHER_CLASSES]
    specs += [device_spec(code, vendor, name_of(code), source, rtsp) for code, (_, source) in EVERY_CODE.items() if code not in ACTI_SERVERS]
    server.configure(devices=specs, continuous=True, own_parameters=False)
    server.start()
    guids = server.guids()
    for guid, (code, codec, _, _) in zip(guids, OTHER_CLASSES):
        assert_decodes(recorded_for(server, guid, 2), codec)
    silent = {DYNSA}  # sends nothing: the camera keeps its settings
    for code, codec, row, _ in OTHER_CLASSES:
        if code not in silent:
            wait_until(lambda: vendor.requests(name_of(code, codec)), f"a request of {name_of(code, codec)}")
    for code in EVERY_CODE:
        if code not in ACTI_SERVERS and code not in silent:
            wait_until(lambda: vendor.requests(name_of(code)), f"a configuration request of {name_of(code)}")
    assert not any(line.startswith(name_of(DYNSA)) for line in vendor.log.read_text().splitlines())
    # The password arrives whole, however many of its characters a query would otherwise take for its own.
    encoder = vendor.requests(name_of(0x01130003, "MJPEG"))[0]
    assert urllib.parse.parse_qs(urllib.parse.urlsplit(encoder.split(" ")[1]).query)["PWD"] == [CAMERA_PASSWORD]


def test_the_digitus_microphone_records_the_sound_of_its_stream(server, cameras):
    """The audio-in object chooses the path with the sound; the RTSP connection of the video feeds the object, which records."""
    rtsp = cameras.rtsp("--shared", "--video", "h264", "--audio", "pcmu")
    vendor = cameras.vendor({"digitus": "avtech"}, "--user", CAMERA_USER, "--password", CAMERA_PASSWORD)
    server.logins.add((CAMERA_USER, CAMERA_PASSWORD))
    server.configure(devices=[f"0x01120002={CAMERA_USER}:{CAMERA_PASSWORD}@127.0.0.1:{vendor.ports['digitus']},{rtsp.port}"],
                     continuous=True, audio_in=True)
    server.start()
    folders = wait_until(lambda: list(server.storage.glob("audio-in/*/data")), "a recorded microphone")
    seconds = 2
    samples = wait_until(lambda: sum(len(bubble.payload) for bubble in server.recorded(folders[0].parent.name, "audio-in"))
                         >= seconds * 8000 and server.recorded(folders[0].parent.name, "audio-in"), f"{seconds} s of sound")
    assert "DESCRIBE /live/h264_ulaw" in rtsp.log.read_text()
    decoded = ffmpeg("-f", "mulaw", "-ar", "8000", "-ac", "1", "-i", "-", "-f", "s16le", "-",
                     input=b"".join(bubble.payload for bubble in samples))
    peak = max(abs(value) for (value,) in struct.iter_unpack("<h", decoded))
    assert peak > 8000  # the camera's tone, not silence
