"""Every type code of the eneo, Etrovision, FLIR, HIKVision, Hunt and Aliansis, IPCam and Dynsa, IQinVision, Kamatec, Linkcom,
MOBOTIX, NG, Pelco, PlusTek, Samsung, Siqura, SURVISION, Vivotek (with the D-Link models on its firmware) and Zavio drivers in
the real program, each made by the factory as an operator adds it, with the driver's own defaults, against the simulated vendor
camera and the simulated RTSP cameras. Each family group is one run of the server, so that a shared machine carries it."""

import pytest
from vendor_devices import H264, JPEG, assert_decodes, recorded_for, start_recording

HTTP = "http"


def codes(first, last, *left_out):
    return [code for code in range(first, last + 1) if code not in left_out]


# Family group to {type code: (row of the simulated vendor camera, where the video comes from)}.
GROUPS = {
    "hikvision-samsung": {
        **{code: ("hikvision", H264) for code in codes(0x01160001, 0x01160009)},
        0x010D0001: ("samsung-sdvr", "raw control"),  # SNC-550
        **{code: ("samsung", H264) for code in (0x010D0002, 0x010D0003)},
    },
    "vivotek": {
        **{code: ("vivotek-vcm", HTTP) for code in (0x01060001, 0x01050001)},  # the 6000 series, DCS-3420
        **{code: ("vivotek", HTTP) for code in (0x01060002, 0x01050005, 0x01050006)},  # the 7000 series, DCS-6111, DCS-5220B
        **{code: ("vivotek", H264) for code in codes(0x01060003, 0x01060011) + [0x01050007, 0x0105000B, 0x01050010]},
        **{code: ("vivotek", H264) for code in codes(0x02030001, 0x02030003)},  # VS8801, VS8401, the universal server
    },
    "etrovision-zavio-flir-ng": {
        **{code: ("etrovision", H264) for code in codes(0x011C0001, 0x011C0009) + codes(0x01110005, 0x0111000C, 0x01110009)},
        **{code: ("zavio", HTTP) for code in codes(0x010B0001, 0x010B0004) + codes(0x01110001, 0x01110003)},
        **{code: ("zavio", H264) for code in (0x010B0005, 0x010B0006, 0x01110004)},  # P5110, P5115, NG 25110
        **{code: ("rtsp-only", H264) for code in (0x011E0001, 0x01110009)},  # FLIR F-612, NG 1500TH
    },
    "iqinvision-eneo-hunt-ipcam": {
        **{code: ("iqinvision", HTTP) for code in codes(0x01090000, 0x01090008)},
        **{code: ("iqinvision", H264) for code in codes(0x01090009, 0x0109000E)},  # H.264 over RTSP in HTTP
        0x01170001: ("eneo", HTTP),
        **{code: ("rtsp-only", H264) for code in (0x011B0002, 0x011B0003, 0x01210001, 0x01210002)},
        **{code: ("ipcam", HTTP) for code in (0x01020000, 0x01020003, 0x02020002)},  # IPCam, the HS1 channel and server
        **{code: ("ipcam-hai", "raw login") for code in (0x01020001, 0x01020002)},
        **{code: ("ipcam", JPEG) for code in (0x01020005, 0x01020006, 0x011A0001, 0x011B0001)},  # CA0526, CA0523, Dynlan, HLC-1NAD
    },
    "mobotix-and-others": {
        **{code: ("mobotix", HTTP) for code in codes(0x01040000, 0x0104000D)},
        **{code: ("kamatec", "raw rtsp") for code in (0x01100001, 0x01100002)},
        0x01140001: ("linkcom", HTTP),
        0x01030001: ("plustek", HTTP),
        **{code: ("rtsp-only", H264) for code in codes(0x011F0001, 0x011F0003)},  # Pelco
        0x01220001: ("siqura", H264),
        0x01250001: ("survision", "raw mpeg4"),
    },
}

# The CA0515's HOEM channels need the camera's client token, a setting without a default that make-site does not give.
NEEDS_TOKEN = [0x01020004, 0x02020003]
CHANNELS = {0x01160008: 4, 0x02030001: 8, 0x02030002: 4, 0x02030003: 4, 0x02020002: 4}


def codec_of(bubble):
    """What the recorded frame is, by its first bytes."""
    if bubble.payload.startswith(b"\xff\xd8"):
        return "MJPEG"
    start = bubble.payload.find(b"\x00\x00\x01")
    return "MPEG-4" if start >= 0 and bubble.payload[start + 3] in (0x00, 0x20, 0xB0, 0xB5, 0xB6) else "H.264"


def test_the_groups_hold_every_code_once():
    every = [code for group in GROUPS.values() for code in group] + NEEDS_TOKEN
    assert len(every) == len(set(every)) == 120


@pytest.mark.parametrize("group", GROUPS)
def test_every_type_code_records_ten_seconds_that_decode(server, cameras, group):
    guids, _ = start_recording(server, cameras, GROUPS[group])
    assert len(guids) == sum(CHANNELS.get(code, 1) for code in GROUPS[group])
    for guid in guids:
        bubbles = recorded_for(server, guid, 10)
        key = next(bubble for bubble in bubbles if bubble.is_key)
        assert_decodes(bubbles, codec_of(key))
