"""The rows of the simulated vendor camera (../vendor_camera.py), one module a camera family.

A module of this folder defines ROWS, a dict from a row name to a Row. The camera finds every module here by itself, so a new
family is a new file and touches no other.
"""

from dataclasses import dataclass, field
from typing import Callable, Optional


@dataclass
class Reply:
    """What a configuration path answers."""

    status: int = 200
    body: bytes = b""
    content_type: str = "text/plain"
    chunked: bool = False
    version: str = "1.1"  # of the status line; some cameras answer in "1.0"


@dataclass
class Video:
    """What a video path serves: "multipart" (MJPEG parts after the named boundary, endless) or "jpeg" (one picture a request)."""

    kind: str = "multipart"
    boundary: str = "myboundary"
    quoted: bool = False  # the boundary in double quotes, as some cameras write it


@dataclass
class Row:
    """A camera family.

    paths: path (with its query, as far as it must match) to the Reply; the longest that begins the request wins.
    video: the same for the paths that serve video.
    login: None, "basic" or "digest"; the camera's user and password come from the command line.
    raw_ports: name to handler(connection, camera) for a protocol of the vendor's own, each on a port of its own.
    handlers: path to handler(connection, reader, camera, method, target, headers), which takes the connection over once the
        login has passed, before any body is read: for an exchange of the vendor's own over HTTP.
    adjacent_raw_ports: the raw ports take consecutive port numbers, in their order, for a protocol that finds one from another.
    """

    paths: dict = field(default_factory=dict)
    video: dict = field(default_factory=dict)
    login: Optional[str] = None
    raw_ports: dict = field(default_factory=dict)  # str -> Callable[[socket.socket, "Camera"], None]
    realm: str = "camera"
    handlers: dict = field(default_factory=dict)
    adjacent_raw_ports: bool = False


Handler = Callable
