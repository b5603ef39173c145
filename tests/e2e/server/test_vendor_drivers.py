"""AXIS and Canon devices made by their own drivers, against the simulated vendor camera and, for RTSP, the simulated camera."""

import config_tree
from harness import wait_until
from server_fixture import frame_digests

AXIS_UNIVERSAL = 0x01010074
AXIS_207 = 0x0101000D
CANON_VB_C60 = 0x01190005
CANON_VB_H43 = 0x01190010


def stored_leaves(server):
    """The leaves of the saved configuration, as (path, value)."""
    leaves = []

    def walk(branch, path):
        for name, value in branch:
            if isinstance(value, config_tree.Leaf):
                leaves.append((path + name, value.value()))
            else:
                walk(value, path + name + "/")

    walk(config_tree.decode((server.data_dir / "config.tvx").read_bytes()), "")
    return leaves


def leaf(leaves, name):
    return [value for path, value in leaves if path.endswith("/" + name)]


def test_a_detected_axis_camera_records_h264_and_keeps_its_model_with_the_camera_off(server, cameras):
    axis = cameras.vendor({"axis": "axis-v3"}, "--user", "root", "--password", "pass")
    video = cameras.rtsp("--video", "h264")
    server.configure(devices=[f"0x{AXIS_UNIVERSAL:08x}=root:pass@127.0.0.1:{axis.ports['axis']},{video.port}"],
                     continuous=True)
    server.start()
    guid = server.guids()[0]
    frames = server.wait_for_recording(guid, 10)
    assert any(frame.is_key for frame in frames)
    assert frame_digests("-f", "h264", "-i", "-", input=b"".join(frame.payload for frame in frames))
    described = [line for line in video.log.read_text().splitlines() if "DESCRIBE /axis-media/media.amp?videocodec=h264" in line]
    assert described and "&resolution=1280x720" in described[0]
    assert any(request.startswith("GET /axis-cgi/param.cgi?action=list&group=IOPort") for request in axis.requests("axis"))
    server.stop()
    saved = stored_leaves(server)
    assert leaf(saved, "CONFIGURED") == [1]
    assert leaf(saved, "CONFIG_TYPENAME") == ["AXIS P1344"]
    assert leaf(saved, "DESCRIPTOR")

    axis.stop()
    video.stop()
    server.start()
    assert server.guids() == [guid]
    server.stop()
    again = stored_leaves(server)
    for name in ("CONFIGURED", "CONFIG_TYPENAME", "DESCRIPTOR"):
        assert leaf(again, name) == leaf(saved, name)


def test_an_axis_camera_of_an_older_interface_is_not_detected(server, cameras):
    axis = cameras.vendor({"axis": "axis-v2"}, "--user", "root", "--password", "pass")
    assert server.configure(devices=[f"0x{AXIS_UNIVERSAL:08x}=root:pass@127.0.0.1:{axis.ports['axis']}"], check=False) != 0
    assert not any("ProdShortName" in request for request in axis.requests("axis"))


def test_an_axis_207_streams_mjpeg_with_its_settings(server, cameras):
    axis = cameras.vendor({"axis": "axis-207"}, "--user", "root", "--password", "pass")
    port = axis.ports["axis"]
    server.configure(devices=[f"0x{AXIS_207:08x}=root:pass@127.0.0.1:{port},{port}"], own_parameters=False)
    server.start()
    assert server.wait_for_picture(server.guids()[0]).startswith(b"\xff\xd8")
    wait_until(lambda: axis.requests("axis"), "a request")
    request = axis.requests("axis")[0]
    assert request.startswith("GET /axis-cgi/mjpg/video.cgi?resolution=")
    assert "&compression=" in request and "&rotation=" in request and "&fps=" in request


def test_a_canon_vb_c60_streams_its_one_shot_mjpeg(server, cameras):
    canon = cameras.vendor({"canon": "canon"}, "--user", "root", "--password", "pass")
    port = canon.ports["canon"]
    server.configure(devices=[f"0x{CANON_VB_C60:08x}=root:pass@127.0.0.1:{port},{port}"], own_parameters=False)
    server.start()
    assert server.wait_for_picture(server.guids()[0]).startswith(b"\xff\xd8")
    requests = canon.requests("canon")
    assert any(request.startswith("GET /-wvhttp-01-/GetOneShot?frame_rate=") for request in requests)
    assert any(request.startswith("GET /admin/-set-?pt=4&db05-0=") for request in requests)


def test_a_canon_vb_h43_sets_itself_up_once_then_plays_its_first_profile(server, cameras):
    canon = cameras.vendor({"canon": "canon"}, "--user", "root", "--password", "pass")
    video = cameras.rtsp("--video", "h264")
    server.configure(devices=[f"0x{CANON_VB_H43:08x}=root:pass@127.0.0.1:{canon.ports['canon']},{video.port}"],
                     own_parameters=False)
    server.start()
    assert server.wait_for_picture(server.guids()[0]).startswith(b"\xff\xd8")
    settings = [request for request in canon.requests("canon") if request.startswith("GET /admin/-set-?")]
    assert len(settings) == 1
    assert settings[0].startswith("GET /admin/-set-?pt=4&ig10-0=") and settings[0].endswith("&em=2")
    assert "DESCRIBE /rtpstream/config1=r" in video.log.read_text()
