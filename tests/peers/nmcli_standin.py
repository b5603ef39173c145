#!/usr/bin/python3
"""A stand-in for NetworkManager's nmcli, for tests that run in a network namespace of their own.

It manages the one device named by $NMCLI_MANAGED, as the connection "wired-<device>", writes each call as one JSON line
to $NMCLI_LOG, and mirrors what it is asked with the real `ip` found on PATH. Only the calls that the server makes are known;
any other fails with status 2, as nmcli does for a wrong argument.
"""
import json
import os
import shutil
import subprocess
import sys


def ip(*arguments):
    return subprocess.run([shutil.which("ip"), *arguments], check=False).returncode


def state_path():
    return os.environ["NMCLI_LOG"] + ".state"


def load_profile():
    try:
        with open(state_path(), encoding="utf-8") as file:
            return json.load(file)
    except FileNotFoundError:
        return {}


def show_connection(device):
    if device != os.environ.get("NMCLI_MANAGED"):
        print(f"Error: Device '{device}' not found.", file=sys.stderr)
        return 10
    print(f"wired-{device}")
    return 0


def modify_connection(name, settings):
    profile = load_profile()
    profile.update(dict(zip(settings[::2], settings[1::2])))
    profile["device"] = name.removeprefix("wired-")
    with open(state_path(), "w", encoding="utf-8") as file:
        json.dump(profile, file)
    return 0


def bring_up():
    profile = load_profile()
    device = profile["device"]
    status = ip("-4", "address", "flush", "dev", device)
    if profile.get("ipv4.addresses"):
        status = status or ip("address", "add", profile["ipv4.addresses"], "dev", device)
    if profile.get("ipv4.gateway"):
        status = status or ip("route", "replace", "default", "via", profile["ipv4.gateway"], "dev", device)
    return status


def modify_device(device, setting, value):
    if device != os.environ.get("NMCLI_MANAGED") or setting not in ("+ipv4.addresses", "-ipv4.addresses"):
        return 10
    return ip("address", "add" if setting.startswith("+") else "del", value, "dev", device)


def main(arguments):
    with open(os.environ["NMCLI_LOG"], "a", encoding="utf-8") as log:
        log.write(json.dumps(arguments) + "\n")
    match arguments:
        case ["--escape", "no", "-g", "GENERAL.CONNECTION", "device", "show", device]:
            return show_connection(device)
        case ["connection", "modify", "id", name, *settings] if len(settings) % 2 == 0:
            return modify_connection(name, settings)
        case ["connection", "up", "id", _]:
            return bring_up()
        case ["device", "modify", device, setting, value]:
            return modify_device(device, setting, value)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
