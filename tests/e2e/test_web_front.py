"""From a camera to a browser: lists, live and recorded pictures, and who may have them."""

import hashlib
import re
import subprocess
from urllib.parse import unquote

import pytest
from harness import PATIENCE, wait_until
from server_fixture import PASSWORD, USER, ffmpeg, frame_digests

UNKNOWN_GUID = "{01234567-89AB-CDEF-0123-456789ABCDEF}"


def curl(server, target, *options):
    command = ["curl", "-sSfg", "--noproxy", "*", "-u", f"{USER}:{PASSWORD}", *options, f"http://127.0.0.1:{server.http_port}{target}"]
    return subprocess.run(command, capture_output=True, check=True, timeout=PATIENCE).stdout


def wait_for_image(server, target):
    return wait_until(lambda: (answer := server.get(target)).status == 200 and answer.body, target)


@pytest.fixture
def guid(server, cameras):
    """That of the one camera of a running server."""
    server.configure(cameras.rtsp(), continuous=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    return server.guids()[0]


def test_lists_name_every_camera_with_basic_and_digest(server, cameras):
    server.configure(cameras.rtsp(), cameras.mjpeg())
    server.start()
    for scheme in ("--basic", "--digest"):
        text = curl(server, "/streams.cgi", scheme).decode()
        assert re.findall(r"video\.name=(\w+)", text) == ["cam0", "cam1"]
        assert f"stream.1.rtsp.uri=rtsp://127.0.0.1:{server.rtsp_port}/stream?guid={server.guids()[1]}\r\n" in text
        xml = curl(server, "/streams.xml", scheme)
        names = subprocess.run(["xmllint", "--xpath", "//name/text()", "-"], input=xml, capture_output=True, check=True).stdout
        assert names.split() == [b"cam0", b"cam1"]


def test_live_and_recorded_pictures_decode(server, guid):
    live = curl(server, f"/image.cgi?guid={guid}")
    assert len(frame_digests("-f", "mjpeg", "-i", "-", input=live)) == 1
    assert wait_for_image(server, f"/image.cgi?guid={guid}&format=bitmap")

    recording = server.wait_for_recording(guid, 40)
    dated = [wait_for_image(server, f"/image.cgi?guid={guid}&date={recording[index].time}") for index in (10, 30, 10)]
    assert dated[0] == dated[2] != dated[1]
    assert len(frame_digests("-f", "mjpeg", "-i", "-", input=dated[1])) == 1

    url = f"http://{USER}:{PASSWORD}@127.0.0.1:{server.http_port}/video.cgi?guid={guid}"
    played = frame_digests("-auth_type", "basic", "-probesize", "32", "-f", "mpjpeg", "-i", url, "-frames", "5")
    assert len(played) == 5 and len(set(played)) > 1
    wait_until(lambda: any(f"user '{USER}' stop stream 'cam0'" in line for line in server.audit_lines()), "the audit line")


def test_a_jpeg_camera_is_served_and_recorded_byte_for_byte(server, cameras):
    camera = cameras.mjpeg()
    server.configure(camera, continuous=True)
    guid = server.start().guids()[0]
    assert server.wait_for_picture(guid) == camera.jpeg
    assert all(bubble.payload.endswith(camera.jpeg) for bubble in server.wait_for_recording(guid, 3))


def test_without_decoding_there_is_a_recording_but_no_live_picture(server, cameras):
    server.configure(cameras.rtsp(), decode=False)
    guid = server.start().guids()[0]
    assert server.wait_for_recording(guid, 30)[0].is_key
    for page in ("image.cgi", "video.cgi"):
        answer = server.get(f"/{page}?guid={guid}")
        assert (answer.status, answer.body) == (404, b"Camera not decoded, no live picture\r\n"), page


def test_an_ftp_camera_says_that_it_waits_for_its_first_picture(server, tmp_path):
    server.configure(devices=["0x01070001=127.0.0.1:21"], picture_folder=tmp_path)
    guid = server.start().guids()[0]
    listed = wait_until(lambda: "waiting" in (text := server.get("/streams.cgi").body.decode("cp1252")) and text, "the reason")
    reason = "waiting for its first picture"
    assert f"stream.0.video.state=connecting\r\nstream.0.video.fault={reason}\r\n" in listed
    assert f"<state>connecting</state>" in (xml := server.get("/streams.xml").body.decode()) and f"<fault>{reason}</fault>" in xml
    for page in ("image.cgi", "video.cgi"):
        answer = server.get(f"/{page}?guid={guid}")
        assert (answer.status, answer.body) == (503, f"{reason}\r\n".encode()), page

    picture = ffmpeg("-f", "lavfi", "-i", "testsrc2=s=160x120", "-frames", "1", "-pix_fmt", "yuvj420p", "-f", "mjpeg", "-")
    (tmp_path / "a.part").write_bytes(picture)
    (tmp_path / "a.part").rename(tmp_path / "a.jpg")
    assert server.wait_for_picture(guid) == picture
    listed = server.get("/streams.cgi").body.decode("cp1252")
    assert "stream.0.video.state=receiving\r\n" in listed and ".fault=" not in listed


def test_a_camera_that_goes_away_is_not_shown_as_live(server, cameras):
    camera = cameras.rtsp()
    server.write_setup(language="FR")
    server.configure(camera, continuous=True)
    guid = server.start().guids()[0]
    server.wait_for_picture(guid)
    recording = server.wait_for_recording(guid, 10)
    camera.stop()

    def listed_fault():
        answer = server.get("/streams.cgi")
        assert answer.headers["Content-Type"] == "text/plain; charset=windows-1252"
        return re.search(r"stream\.0\.video\.fault=(.*)\r\n", answer.body.decode("cp1252"))

    reason = wait_until(listed_fault, "the fault")[1]
    assert not reason.isascii()  # in French, so that the declared character set counts
    for page in ("image.cgi", "video.cgi"):
        answer = server.get(f"/{page}?guid={guid}")
        assert (answer.status, answer.body.decode("cp1252")) == (503, f"{reason}\r\n"), page
    assert wait_for_image(server, f"/image.cgi?guid={guid}&date={recording[5].time}")

    camera.start()
    assert server.wait_for_picture(guid).startswith(b"\xff\xd8")


def test_refusals(server, guid):
    guarded = ["/streams.cgi", "/streams.xml"] + [f"/{page}?guid={guid}" for page in ("image.cgi", "video.cgi", "vlc.html")]
    for target in guarded:
        for login in (None, f"{USER}:wrong", "root:", ":"):
            answer = server.get(target, login)
            assert (answer.status, answer.headers["WWW-Authenticate"] is not None) == (401, True), (target, login)
    assert [server.get(target).status for target in ("/explorer/explorer.jar", "/../config.tvx")] == [404, 404]
    assert server.get("/streams.cgi", headers={"Host": 'x"><script>'}).status == 400
    with pytest.raises(ConnectionError):
        server.get(f"/image.cgi?guid={UNKNOWN_GUID}")
    page = server.get("/", None)
    assert page.status == 200
    assert 'data-port=""' in page.body.decode(), "the mobile server is off"


def test_a_captured_digest_line_opens_no_other_page_and_no_later_run(server, guid):
    challenge = server.get("/streams.cgi", None).headers["WWW-Authenticate"]
    realm, nonce = (re.search(name + '="([^"]*)"', challenge)[1] for name in ("realm", "nonce"))
    md5 = lambda text: hashlib.md5(text.encode()).hexdigest()

    def ask(nonce, target="/streams.cgi"):
        response = md5(f"{md5(f'{USER}:{realm}:{PASSWORD}')}:{nonce}:{md5('GET:/streams.cgi')}")
        line = f'Digest username="{USER}", realm="{realm}", nonce="{nonce}", uri="/streams.cgi", response="{response}"'
        return server.get(target, None, {"Authorization": line}).status

    assert [ask("0" * len(nonce)), ask(nonce), ask(nonce, f"/image.cgi?guid={guid}")] == [401, 200, 401]
    server.stop()
    server.start()
    assert ask(nonce) == 401


def test_the_player_page_escapes_its_input_and_gives_no_password_away(server, guid):
    page = server.get(f'/vlc.html?guid={guid}&width="><b>').body.decode()
    assert guid in page and "<b>" not in page and PASSWORD not in page
    page = server.get(f"/vlc.html?guid={guid}&user={USER}&password={PASSWORD}", None).body.decode()
    assert f"rtsp://{USER}:{PASSWORD}@" in unquote(page)
    server.stop()
    assert "vlc.html" in server.log() and PASSWORD not in server.log()
