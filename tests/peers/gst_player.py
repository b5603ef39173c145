#!/usr/bin/python3
"""GStreamer's RTSP client playing a stream of H.264 pictures and G.711 µ-law sound, as a player would time them.

Standard output gets one JSON object: "flashes", the times of the pictures whose mean grey level is above half, and "beeps", the
times at which the sound grows loud after half a second of quiet, both in seconds of the running times that the client gives
its sinks, over the given number of seconds of pictures.
"""

import argparse
import json
import struct
import sys
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402,F401

LOUD = 4000  # of 32767
QUIET = 0.5  # s before a beep


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("url")
    parser.add_argument("--protocols", default="tcp", help="tcp, udp or http")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--timeout", type=float, default=60)
    options = parser.parse_args()
    Gst.init(None)
    video = "application/x-rtp,media=video ! rtph264depay ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8"
    audio = "application/x-rtp,media=audio ! rtppcmudepay ! mulawdec ! audio/x-raw,format=S16LE,rate=8000,channels=1"
    pipeline = Gst.parse_launch(f"rtspsrc location={options.url} protocols={options.protocols} name=source source. ! {video}"
                                f" ! appsink name=video sync=false source. ! {audio} ! appsink name=audio sync=false")
    sinks = {name: pipeline.get_by_name(name) for name in ("video", "audio")}
    flashes, beeps, last_loud, last_picture = [], [], None, None
    pipeline.set_state(Gst.State.PLAYING)
    deadline = time.monotonic() + options.timeout
    while (last_picture is None or last_picture < options.seconds) and time.monotonic() < deadline:
        for name, sink in sinks.items():
            sample = sink.try_pull_sample(10 * Gst.MSECOND)
            if not sample:
                continue
            buffer = sample.get_buffer()
            at = buffer.pts / Gst.SECOND
            data = buffer.extract_dup(0, buffer.get_size())
            if name == "video":
                last_picture = at
                if sum(data[::97]) / len(data[::97]) > 128:
                    flashes.append(at)
                continue
            for index, (value,) in enumerate(struct.iter_unpack("<h", data)):
                if abs(value) > LOUD:
                    if last_loud is None or at + index / 8000 - last_loud > QUIET:
                        beeps.append(at + index / 8000)
                    last_loud = at + index / 8000
    pipeline.set_state(Gst.State.NULL)
    json.dump({"flashes": flashes, "beeps": beeps}, sys.stdout)
    return 0 if last_picture is not None and last_picture >= options.seconds else 1


if __name__ == "__main__":
    sys.exit(main())
