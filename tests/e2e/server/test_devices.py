"""Devices made by their drivers from a type code, as an operator adds them from the catalogue."""

import re
import subprocess

import pytest
from harness import PEERS_DIR, free_port, is_listening, popen, wait_until
from pymodbus.client import ModbusTcpClient

SCREEN_RECORDER = 0x011D0001
ADAM_MODULE = 0x04010000


def test_a_device_made_from_its_type_code_streams_with_the_settings_it_sends(server, cameras):
    camera = cameras.vendor({"recorder": "example-open"})
    port = camera.ports["recorder"]  # the stream's port too: this driver's own is not the web port
    server.configure(devices=[f"0x{SCREEN_RECORDER:08x}=127.0.0.1:{port},{port}"], own_parameters=False)
    server.start()
    guid = server.guids()[0]
    assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
    wait_until(lambda: camera.requests("recorder"), "a request")
    assert camera.requests("recorder")[0].startswith("GET /tovuscreenrecorder?fps=")


class ModbusModule:
    """tests/peers/modbus_server.py, whose coils 0, 2 and 15 are on at each start; the test reads and sets them as a second master."""

    def __init__(self):
        self.port = free_port()
        self.start()

    def start(self):
        self.process = popen(["/usr/bin/python3", "-B", PEERS_DIR / "modbus_server.py", str(self.port)], stdin=subprocess.DEVNULL)
        wait_until(lambda: is_listening(self.port), "the Modbus server")
        self.client = ModbusTcpClient("127.0.0.1", port=self.port)
        assert self.client.connect()

    def coil(self, address):
        reply = self.client.read_coils(address, 1)
        return not reply.isError() and reply.bits[0]

    def set(self, address, on):
        assert not self.client.write_coil(address, on).isError()

    def stop(self):
        self.client.close()
        self.process.kill()
        self.process.wait()


@pytest.fixture
def module():
    made = ModbusModule()
    yield made
    made.stop()


def test_an_input_of_an_io_module_drives_its_relay_through_a_gate_and_again_after_a_loss(server, module):
    server.configure(devices=[f"0x{ADAM_MODULE:08x}=127.0.0.1:{module.port}"], io_follower=True)
    server.start()
    wait_until(lambda: module.coil(16), "the relay on")  # input 1 is coil 0, which is on
    module.set(0, False)
    wait_until(lambda: not module.coil(16), "the relay off")
    module.set(0, True)
    wait_until(lambda: module.coil(16), "the relay on again")

    # A module that comes back, with its relay off as the simulator starts, has it switched on again.
    module.stop()
    wait_until(lambda: "Modbus read of the coils failed (connection lost)" in server.log(), "the loss in the log")
    module.start()
    wait_until(lambda: module.coil(16), "the relay on after the loss")


def test_an_onvif_device_that_refuses_the_login_says_so_for_each_stream_and_its_relays(server, onvif_camera):
    server.configure(onvif_camera.url)
    onvif_camera.tell("password changed")
    server.start()

    def refused():
        return re.findall(r"stream ([^<>]+?) receives nothing : user name or password refused", server.log())

    labels = wait_until(lambda: len(refused()) >= 3 and refused(), "the refusal of both streams and of the relays")
    assert len(labels) == len(set(labels)) == 3, labels
    # The relays' first word is the refused login, not the silence of their connection that ends 30 s later.
    assert "timed out" not in server.log()
    comments = wait_until(lambda: len(found := server.journal("STREAM")) >= 3 and found, "the journal")
    assert len(comments) == len(set(comments)) == 3, comments
    assert all(label in " ".join(comments) for label in labels)
