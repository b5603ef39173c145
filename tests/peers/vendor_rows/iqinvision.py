"""IQinVision cameras: the object-identifier interface, JPEG pushed as a multipart stream, or one picture a request. H.264 comes
from rtsp_camera.py."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "iqinvision": Row(paths={"/set.oid?": Reply(body=b"OK\r\n")},
                      video={"/now.jpg?snap=spush": Video("multipart", "--ImageSeparator"), "/now.jpg?": Video("jpeg")},
                      login="basic"),
}
