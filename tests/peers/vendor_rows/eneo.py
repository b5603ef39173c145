"""eneo cameras: the form that sets size and quality, and one JPEG a request."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "eneo": Row(paths={"/img.htm": Reply(body=b"<html>ok</html>\r\n", content_type="text/html")},
                video={"/dms.jpg": Video("jpeg")}, login="basic"),
    # FLIR and Hunt cameras set nothing over HTTP; their video comes from rtsp_camera.py.
    "rtsp-only": Row(login="basic"),
}
