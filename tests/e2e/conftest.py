"""Fixtures that any whole-program test may ask for."""

import shutil

import pytest
from harness import release_ports

from monitor_fixture import idle_monitor, monitor  # noqa: F401
from server_fixture import cameras, onvif_camera, server  # noqa: F401

FAILED = pytest.StashKey[bool]()


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    if outcome.get_result().failed:
        item.stash[FAILED] = True


@pytest.fixture(autouse=True)
def drop_the_files_of_a_passed_test(request):
    """A whole run writes gigabytes of recordings and disk images: a passed test's folder goes as soon as its other fixtures
    have ended, and only a failed one's stays to be looked at."""
    yield
    folder = request.node.funcargs.get("tmp_path")
    if folder is not None and not request.node.stash.get(FAILED, False):
        shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(autouse=True)
def release_the_ports_of_a_test():
    """A worker runs many tests: the ports of each one go back once its other fixtures have stopped their programs."""
    yield
    release_ports()
