"""The configuration interfaces of Arecont, Basler, Brickcom, AVTECH (Digitus) and Dynsa cameras. Their RTSP stays with
rtsp_camera.py; Arecont's MJPEG is served here."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "arecont": Row(paths={"/set": Reply(body=b"OK\r\n")},
                   video={"/mjpeg": Video("multipart", "fbdr"), "/image": Video("jpeg")}),
    "basler": Row(paths={"/cgi-bin/param_if.cgi?": Reply(body=b"OK\r\n")},
                  video={"/cgi-bin/mjpeg?": Video("multipart", "basler-boundary")}, login="digest"),
    "brickcom": Row(paths={"/cgi-bin/channels.cgi": Reply(body=b"OK\r\n")}),
    "avtech": Row(paths={"/cgi-bin/user/Config.cgi?": Reply(body=b"OK\r\n")}),
    "dynsa": Row(),
}
