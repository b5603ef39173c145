"""MOBOTIX cameras: the control page that sets the image section, and the fast-stream page, which serves multipart JPEG for
"stream=full" and MxPEG (here whole JPEG frames, which MxPEG allows) for "stream=MxPEG"."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "mobotix": Row(paths={"/control/control?": Reply(body=b"OK\r\n", content_type="text/html")},
                   video={"/control/faststream.jpg?": Video("multipart", "MOBOTIX_Fast_Serverpush", quoted=True)}, login="digest"),
}
