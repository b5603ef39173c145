"""Devices made by their drivers from a type code, as an operator adds them from the catalogue."""

from harness import wait_until

SCREEN_RECORDER = 0x011D0001


def test_a_device_made_from_its_type_code_streams_with_the_settings_it_sends(server, cameras):
    camera = cameras.vendor({"recorder": "example-open"})
    port = camera.ports["recorder"]  # the stream's port too: this driver's own is not the web port
    server.configure(devices=[f"0x{SCREEN_RECORDER:08x}=127.0.0.1:{port},{port}"], own_parameters=False)
    server.start()
    guid = server.guids()[0]
    assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
    wait_until(lambda: camera.requests("recorder"), "a request")
    assert camera.requests("recorder")[0].startswith("GET /tovuscreenrecorder?fps=")
