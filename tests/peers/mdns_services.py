#!/usr/bin/python3
"""Publishes an AXIS camera and a MOBOTIX camera by multicast DNS, through python3-zeroconf, on the adapter with --address.

Standard output gets "ready" once both services are registered.
"""

import argparse
import socket
import sys

from zeroconf import IPVersion, ServiceInfo, Zeroconf

parser = argparse.ArgumentParser()
parser.add_argument("--address", required=True)
arguments = parser.parse_args()

zeroconf = Zeroconf(interfaces=[arguments.address], ip_version=IPVersion.V4Only)
services = [
    ServiceInfo("_axis-video._tcp.local.", "AXIS M1 - 00408C1A2B3C._axis-video._tcp.local.", port=80,
                properties={"macaddress": "00408C1A2B3C"}, server="axis-00408c1a2b3c.local.",
                addresses=[socket.inet_aton(arguments.address)]),
    ServiceInfo("_http._tcp.local.", "mx10-9-0-2._http._tcp.local.", port=80,
                properties={"full_name.mobotix.com": "M16B-Sec"}, server="mx10-9-0-2.local.",
                addresses=[socket.inet_aton(arguments.address)]),
]
for service in services:
    zeroconf.register_service(service)
print("ready", flush=True)
sys.stdin.read()
zeroconf.close()
