"""Canon cameras: the settings request, the camera-server session and camera information, the external I/O, and MJPEG from
the one-shot and video paths.
"""

from vendor_rows import Reply, Row, Video

ROWS = {
    "canon": Row(
        paths={
            "/admin/-set-?": Reply(body=b"Status=0\r\n"),
            "/-wvhttp-01-/OpenCameraServer?": Reply(body=b"s.hello=1\r\nconnection_id=4f2a\r\n"),
            "/-wvhttp-01-/GetCameraControl?": Reply(body=b"s.control=enabled\r\n"),
            "/-wvhttp-01-/GetCameraInfo": Reply(body=b"pan_current_value=1200\r\ntilt_current_value=-300\r\n"
                                                   b"zoom_current_value=4000\r\n"),
            "/-wvhttp-01-/CameraPosition": Reply(body=b"pan_current_value=1200\ntilt_current_value=-300\nzoom_current_value=4000\n"),
            "/-wvhttp-01-/control.cgi?": Reply(body=b"OK\r\n"),
            "/-wvhttp-01-/OperateCamera": Reply(body=b"OK\r\n"),
            "/-wvhttp-01-/ExternalIO?o=": Reply(body=b"OK\r\n"),
            "/-wvhttp-01-/ExternalIO?": Reply(body=b"i1=1\ni2=0\no1=0\no2=0\n"),
        },
        video={"/-wvhttp-01-/GetOneShot?": Video("multipart", "canonboundary"),
               "/-wvhttp-01-/video.cgi?": Video("multipart", "canonboundary")},
        login="basic",
    ),
}
