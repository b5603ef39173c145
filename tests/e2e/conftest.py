"""Fixtures that any whole-program test may ask for."""

from monitor_fixture import idle_monitor, monitor  # noqa: F401
from server_fixture import cameras, onvif_camera, server  # noqa: F401
