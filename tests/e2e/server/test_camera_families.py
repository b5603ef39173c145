"""Bosch, Panasonic and Sony cameras in the real program, each made from its type code as an operator adds it."""

from harness import wait_until

BOSCH_VG4 = 0x01240001
PANASONIC_NW502S = 0x010E0007  # an i-PRO camera
SONY_G6 = 0x0108001D
SONY_UNIVERSAL = 0x0108001B


def rtsp_requests(camera):
    return camera.log.read_text().splitlines()


def test_a_bosch_dome_plays_h264_from_its_codec_path(server, cameras):
    rtsp = cameras.rtsp("--video", "h264")
    server.configure(devices=[f"0x{BOSCH_VG4:08x}=127.0.0.1:1,{rtsp.port}"])
    server.start()
    assert server.wait_for_picture(server.guids()[0]).startswith(b"\xff\xd8")
    assert any(line.startswith("PLAY /?h26x=4") for line in rtsp_requests(rtsp))


def test_a_panasonic_ipro_carries_its_identifier_on_a_camera_with_a_password(server, cameras):
    camera = cameras.vendor({"ipro": "panasonic-ipro"}, "--user", "admin", "--password", "secret")
    port = camera.ports["ipro"]
    server.configure(devices=[f"0x{PANASONIC_NW502S:08x}=admin:secret@127.0.0.1:{port},{port}"], own_parameters=False)
    server.start()
    assert server.wait_for_picture(server.guids()[0]).startswith(b"\xff\xd8")
    asked = camera.requests("ipro")
    assert "GET /cgi-bin/getuid?FILE=2&vcodec=jpeg" in asked
    assert any(line.startswith("GET /cgi-bin/jpeg?connect=start&resolution=") and line.endswith("&UID=ab12") for line in asked)


def test_sony_cameras_are_detected_and_set_their_encoder_before_they_play(server, cameras):
    camera = cameras.vendor({"g6": "sony-g6", "g5": "sony-g5"})
    rtsp = cameras.rtsp("--video", "h264")
    server.configure(devices=[f"0x{SONY_G6:08x}=127.0.0.1:{camera.ports['g6']},{rtsp.port}",
                              f"0x{SONY_UNIVERSAL:08x}=127.0.0.1:{camera.ports['g5']},{rtsp.port}"], own_parameters=False)
    server.start()
    for guid in server.guids():
        assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
    wait_until(lambda: any(line.startswith("PLAY /media/video1") for line in rtsp_requests(rtsp)), "the fifth generation's path")
    assert any(line.startswith("PLAY /video1") for line in rtsp_requests(rtsp))
    assert any(line.startswith("GET /command/camera.cgi?ImageCodec1=") for line in camera.requests("g6"))
    assert not any("camera.cgi" in line for line in camera.requests("g5"))  # it keeps the camera's own settings
