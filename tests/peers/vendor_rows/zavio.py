"""Zavio cameras and the NG models built on them: the parameter interface, and MJPEG over HTTP (port 8070 on a real camera).
RTSP comes from rtsp_camera.py."""

from vendor_rows import Reply, Row, Video

OK = Reply(body=b"OK\r\n")

ROWS = {
    "zavio": Row(paths={"/cgi-bin/admin/param?": OK, "/cgi-bin/operator/param?": OK},
                 video={"/video.mjpg": Video("multipart", "myboundary")}, login="basic"),
}
