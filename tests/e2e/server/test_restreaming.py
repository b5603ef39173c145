"""Real players watch the cameras through the server's RTSP port."""

import subprocess

import pytest
from harness import PATIENCE
from server_fixture import ffmpeg, frame_digests


def start(server, camera):
    server.configure(camera)
    server.start()
    guid = server.guids()[0]
    server.wait_for_picture(guid)
    return server.rtsp_url(guid)


def first_picture(*input_arguments):
    """Its size and its grey levels."""
    _, size, _, pixels = ffmpeg(*input_arguments, "-frames", "1", "-c", "pgm", "-pix_fmt", "gray", "-f", "image2", "-").split(b"\n", 3)
    return size, pixels


def test_players_get_the_cameras_own_pictures(server, cameras, tmp_path):
    url = start(server, cameras.rtsp("--gop", "10", "--save-clip", tmp_path / "clip.h264"))
    own = set(frame_digests("-i", tmp_path / "clip.h264"))
    tunnel = url.replace(f":{server.rtsp_port}/", f":{server.http_port}/")
    for transport, address in (("tcp", url), ("udp", url), ("http", tunnel)):
        seen = frame_digests("-rtsp_transport", transport, "-analyzeduration", "1", "-i", address, "-frames", "10")
        assert len(seen) == 10 and set(seen) <= own, transport

    pipeline = f"rtspsrc location={url} protocols=tcp ! rtph264depay ! h264parse ! video/x-h264,stream-format=byte-stream,alignment=au"
    pipeline += f" ! identity eos-after=11 ! filesink location={tmp_path}/seen.h264"
    played = subprocess.run(["gst-launch-1.0", "-q", *pipeline.split()], capture_output=True, text=True, timeout=PATIENCE)
    assert played.returncode == 0, played.stdout + played.stderr
    seen = frame_digests("-i", tmp_path / "seen.h264")
    assert len(seen) >= 10 and set(seen) <= own

    refused = subprocess.run(["ffprobe", "-v", "error", url.replace("@", "x@")], capture_output=True, timeout=PATIENCE)
    assert b"401" in refused.stderr


@pytest.mark.parametrize("connection, size", [("intermediate", b"1280 720"), ("remote", b"640 360")])
def test_re_encoded_forms(server, cameras, tmp_path, connection, size):
    url = start(server, cameras.rtsp("--size", "1280x720", "--fps", "10", "--pattern", "smpte75", "--save-clip", tmp_path / "clip.h264"))
    seen_size, seen = first_picture("-rtsp_transport", "tcp", "-analyzeduration", "1", "-i", f"{url}&connection={connection}")
    _, own = first_picture("-i", tmp_path / "clip.h264", "-s", size.replace(b" ", b"x").decode())
    assert seen_size == size
    assert sum(abs(a - b) for a, b in zip(seen, own)) / len(own) < 8


def test_a_jpeg_camera(server, cameras, tmp_path):
    camera = cameras.mjpeg()
    (tmp_path / "own.jpg").write_bytes(camera.jpeg)
    seen = first_picture("-rtsp_transport", "tcp", "-analyzeduration", "1", "-i", start(server, camera))
    assert seen == first_picture("-i", tmp_path / "own.jpg")
