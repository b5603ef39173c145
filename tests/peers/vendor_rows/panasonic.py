"""Panasonic cameras: the identifier and keep-alive of the first models and the i-PRO, the position reads of the PTZ models, and
the image-mode and encoder requests of the WV models. H.264 is RTSP, served by rtsp_camera.py."""

from vendor_rows import Reply, Row, Video

OK = Reply(body=b"OK\r\n")

ROWS = {
    "panasonic-ipro": Row(
        paths={"/cgi-bin/getuid?FILE=2&vcodec=jpeg": Reply(body=b"UID=ab12\r\n"),
               "/cgi-bin/keep_alive?mode=jpeg&protocol=http&UID=ab12": OK, "/cgi-bin/set_jpeg": OK,
               "/cgi-bin/absget?page=": Reply(body=b"PAN=100&TILT=20&ZOOM=3&"), "/cgi-bin/absctrl?": OK,
               "/cgi-bin/camctrl?": OK, "/cgi-bin/directctrl?": OK},
        video={"/cgi-bin/jpeg?connect=start": Video("multipart", "myboundary")},
        login="basic"),
    "panasonic-wv": Row(
        paths={"/cgi-bin/set_imgmode": OK, "/cgi-bin/set_h264": OK, "/cgi-bin/set_jpeg": OK, "/cgi-bin/set_camfunc": OK},
        video={"/nphMotionJpeg?": Video("multipart", "myboundary"), "/SnapshotJPEG?": Video("jpeg")}),
}
