"""Siqura cameras: the video protocol and flip requests. The RTSP video comes from rtsp_camera.py."""

from vendor_rows import Reply, Row

OK = Reply(body=b"OK\r\n")

ROWS = {
    "siqura": Row(paths={"/cgi-bin/videoprotocol.cgi?": OK, "/cgi-bin/videoctrl.cgi?": OK}, login="basic"),
}
