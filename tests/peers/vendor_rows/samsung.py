"""Samsung cameras: the older CGI interface and SUNAPI 2.0. The RTSP video comes from rtsp_camera.py."""

from vendor_rows import Reply, Row

OK = Reply(body=b"OK\r\n")

ROWS = {
    "samsung": Row(paths={"/cgi-bin/basic.cgi?": OK, "/cgi-bin/system.cgi?": OK, "/stw-cgi/image.cgi?": OK,
                          "/stw-cgi/media.cgi?": OK},
                   login="digest"),
    # A SUNAPI camera that refuses to flip its image.
    "samsung-refusing": Row(paths={"/stw-cgi/image.cgi?": Reply(status=500), "/stw-cgi/media.cgi?": OK}, login="digest"),
}
