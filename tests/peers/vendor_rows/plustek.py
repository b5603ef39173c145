"""PlusTek cameras: multipart JPEG on the path that carries the camera's web account, behind the device's login."""

from vendor_rows import Row, Video

ROWS = {
    "plustek": Row(video={"/cgi-bin/Stream?Video?Acc=": Video("multipart", "plustek")}, login="basic"),
}
