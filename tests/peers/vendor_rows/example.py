"""A made-up family that only the tests of the camera itself use."""

from vendor_rows import Reply, Row, Video

ROWS = {
    "example": Row(
        paths={
            "/config?": Reply(body=b"ok\r\n"),
            "/info": Reply(body=b"model=EX-1\r\nversion=3\r\n", chunked=True),
            "/locked": Reply(status=403),
        },
        video={"/video.mjpg": Video("multipart", "frame-edge"), "/still.jpg": Video("jpeg")},
        login="digest",
    ),
    # What the screen recorder's driver asks, for a device made from its type code.
    "example-open": Row(video={"/tovuscreenrecorder?": Video("multipart", "frame-edge")}),
}
