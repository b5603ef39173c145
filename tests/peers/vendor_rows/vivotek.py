"""Vivotek cameras of the 7000 and 8000 series: the setparam interface, and the 7000's MJPEG over HTTP. The RTSP video, in HTTP,
comes from rtsp_camera.py."""

from vendor_rows import Reply, Row, Video

SETPARAM = {"/cgi-bin/admin/setparam.cgi?": Reply(body=b"videoin_c0_s0_codectype='mjpeg'\r\n")}

ROWS = {
    "vivotek": Row(paths=SETPARAM,
                   video={"/video.mjpg": Video("multipart", "boundary"), "/cgi-bin/viewer/video.jpg": Video("jpeg")},
                   login="basic"),
    # A camera that refuses its encoder settings.
    "vivotek-refusing": Row(paths={"/cgi-bin/admin/setparam.cgi?": Reply(status=500)}, login="basic"),
}
