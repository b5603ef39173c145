"""Linkcom IP door phones: the configuration script, multipart JPEG and one picture a request."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "linkcom": Row(paths={"/cgi-bin/save_video.sh": Reply(body=b"OK\r\n")},
                   video={"/video.mjpg": Video("multipart", "myboundary"), "/video.jpg": Video("jpeg")}, login="basic"),
}
