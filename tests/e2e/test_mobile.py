"""Mobile clients against the real program: every function of docs/mobile-protocol.md, rights, and hostile input."""

import sys

import pytest
from harness import PATIENCE, PEERS_DIR, wait_until
from server_fixture import PASSWORD, USER

sys.path.insert(0, str(PEERS_DIR))
from mobile_client import Closed, MobileClient, camera_id  # noqa: E402


@pytest.fixture
def site(server, cameras):
    server.configure(cameras.mjpeg(), continuous=True, mobile=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    return server


def connect(server):
    return MobileClient(server.mobile_port, timeout=PATIENCE)


def test_smoke(site):
    with connect(site) as client:
        assert client.version()
        assert client.login(USER, PASSWORD)
        cameras = client.cameras()
        assert [camera.name for camera in cameras] == ["cam0"]
        assert cameras[0].id == camera_id(site.guids()[0])
        assert client.open_session(7) == 0
        picture = wait_until(lambda: (p := client.image_ex(7, cameras[0].id, codec=0)).status == 1 and p, "a picture")
        assert picture.tiles[0].jpeg[:2] == b"\xff\xd8"
