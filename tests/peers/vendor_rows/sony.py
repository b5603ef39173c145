"""Sony cameras of the CGI generations: their system, sensor and capability inquiries, the settings CGI and, for the first two
generations, the JPEG stream. The later generations' video is RTSP, served by rtsp_camera.py."""

from vendor_rows import Reply, Row, Video

SETTINGS = {"/command/camera.cgi?": Reply(body=b"OK\r\n"), "/command/presetposition.cgi?": Reply(body=b"OK\r\n"),
            "/command/ptzf.cgi?": Reply(body=b"OK\r\n")}


def system(version, extra=b""):
    return Reply(body=b"ModelName=SNC-XM63" + str(version).encode() + b"&CGIVersion=" + str(version).encode() +
                 b"&PanTiltFunc=1&ZoomFunc=1&EflipFunc=1&AudioInFunc=1&AudioOutFunc=1" + extra + b"\r\n", chunked=True)


def capabilities(sizes=b"1920,1080,1280,720,640,480", rates=b"1,2,3,4,5,6,8,10,15,20,25,30"):
    paths = {}
    for n in (b"1", b"2"):
        target = b"/command/capability-video?Target="
        answers = {
            b"ImageCodec" + n: b"CapableImageCodec" + n + b"=jpeg,h264",
            b"ImageSize" + n + b"&ImageCodec" + n + b"=h264": b"CapableImageSize" + n + b"=" + sizes,
            b"ImageSize" + n + b"&ImageCodec" + n + b"=jpeg": b"CapableImageSize" + n + b"=" + sizes,
            b"FrameRate" + n + b"&ImageCodec" + n + b"=h264": b"CapableFrameRate" + n + b"=" + rates,
            b"FrameRate" + n + b"&ImageCodec" + n + b"=jpeg": b"CapableFrameRate" + n + b"=" + rates,
            b"H264Quality" + n + b"&ImageCodec" + n + b"=h264": b"CapableH264Quality" + n + b"=1,10",
            b"Quality" + n + b"&ImageCodec" + n + b"=jpeg": b"CapableQuality" + n + b"=1,10",
            b"CBR" + n + b"&ImageCodec" + n + b"=h264": b"CapableCBR" + n + b"=on,off",
            b"CBR" + n + b"&ImageCodec" + n + b"=jpeg": b"CapableCBR" + n + b"=off",
            b"IframeInterval" + n + b"&ImageCodec" + n + b"=h264": b"CapableIframeInterval" + n + b"=1,5",
        }
        for query, body in answers.items():
            paths[(target + query).decode()] = Reply(body=body + b"\r\n")
    return paths


def detecting(version, extra=b"", **capability_options):
    return Row(paths={"/command/inquiry.cgi?inq=system": system(version, extra),
                      "/command/inquiry.cgi/?inq=sensor": Reply(body=b"SensorNum=2\r\n"),
                      "/command/inquiry.cgi/?inq=alarmout": Reply(body=b"AlarmOutNum=1\r\n"),
                      **capabilities(**capability_options), **SETTINGS})


# More sizes than a capability list holds: 40 pairs, all of them known sizes.
MANY_SIZES = b",".join([b"1920,1080", b"1280,720", b"640,480", b"320,240"] * 10)

ROWS = {
    "sony-g6": detecting(6),
    "sony-g6-many": detecting(6, sizes=MANY_SIZES),
    "sony-g7": detecting(7, b"&AudioOutSupportedCodec=g711_64,g726_40,g726_24", rates=b"1,2,3.75,5,7.5,10"),
    "sony-g5": detecting(5),
    "sony-g5-digest": Row(paths={"/command/inquiry.cgi?inq=system": system(5), **SETTINGS}, login="digest"),
    "sony-cgi2": Row(paths={"/command/inquiry.cgi?inq=system": system(2), **SETTINGS},
                     video={"/image?": Video("multipart", "myboundary"), "/oneshotimage.jpg": Video("jpeg")}),
    "sony-odd": Row(paths={"/command/inquiry.cgi?inq=system": Reply(body=b"ModelName=X&CGIVersion=" + b"9" * 5000)}),
}
