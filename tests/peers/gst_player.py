#!/usr/bin/python3
"""GStreamer's RTSP client playing a stream of H.264 pictures and G.711 µ-law sound, as a player would time them.

Standard output gets one JSON object: "flashes", the times of the pictures whose mean grey level is above half, "beeps", the
times at which the sound grows loud after half a second of quiet, "beep_ends", when each of them was loud last, and "sound",
the time of the first sound (null without any), all in seconds of the running times that the client gives its sinks, over
the given number of seconds of pictures. The player links each track to its branch itself as the client adds it, and reads
the bus: an error of the pipeline ends it at once, with exit code 1 and GStreamer's words on standard error, and
so does a stream that ends, or gives no picture within the time-out. With --log, GStreamer's own account of how it timed the
tracks (its RTP session manager's lip sync and its jitter buffers' clock estimates) goes to that file, to be read after a
session that played out of step.
"""

import argparse
import json
import os
import struct
import sys
import time

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
from gi.repository import Gst, GstApp  # noqa: E402,F401
from gst_pipeline import Pipeline, PipelineFailed  # noqa: E402

LOUD = 4000  # of 32767
QUIET = 0.5  # s before a beep
BRANCHES = {
    "video": "rtph264depay ! avdec_h264 ! videoconvert ! video/x-raw,format=GRAY8 ! appsink name=video sync=false",
    "audio": "rtppcmudepay ! mulawdec ! audio/x-raw,format=S16LE,rate=8000,channels=1 ! appsink name=audio sync=false",
}


# The lip sync of the session manager, and each jitter buffer's resyncs and clock skew, packet by packet.
TIMING_LOG = "rtpbin:5,rtpjitterbuffer:5,rtspsrc:4"


class Timing:
    def __init__(self):
        self.flashes, self.beeps, self.beep_ends, self.last_loud, self.last_picture, self.sound = [], [], [], None, None, None

    def take(self, name, buffer):
        at = buffer.pts / Gst.SECOND
        data = buffer.extract_dup(0, buffer.get_size())
        if name == "video":
            self.last_picture = at
            if sum(data[::97]) / len(data[::97]) > 128:
                self.flashes.append(at)
            return
        self.sound = at if self.sound is None else self.sound
        for index, (value,) in enumerate(struct.iter_unpack("<h", data)):
            if abs(value) > LOUD:
                if self.last_loud is None or at + index / 8000 - self.last_loud > QUIET:
                    self.beeps.append(at + index / 8000)
                    self.beep_ends.append(None)
                self.last_loud = self.beep_ends[-1] = at + index / 8000


def play(options, timing):
    pipeline = Pipeline(f"rtspsrc location={options.url} protocols={options.protocols} name=source")
    pipeline.add_branches("source", BRANCHES)
    sinks = {name: pipeline.get(name) for name in BRANCHES}
    pipeline.start()
    try:
        deadline = time.monotonic() + options.timeout
        while timing.last_picture is None or timing.last_picture < options.seconds:
            pipeline.check()
            if time.monotonic() > deadline:
                raise PipelineFailed(f"{options.seconds} s of pictures did not come within {options.timeout} s: the last came at"
                                     f" {timing.last_picture}, and the tracks linked are {pipeline.linked()}")
            for name, sink in sinks.items():
                if sample := sink.try_pull_sample(10 * Gst.MSECOND):
                    timing.take(name, sample.get_buffer())
    finally:
        pipeline.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("url")
    parser.add_argument("--protocols", default="tcp", help="tcp, udp or http")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("--log", help="a file for GStreamer's debug log of the RTP timing")
    options = parser.parse_args()
    if options.log:
        os.environ.update(GST_DEBUG_FILE=options.log, GST_DEBUG_NO_COLOR="1", GST_DEBUG=TIMING_LOG)
    Gst.init(None)
    timing = Timing()
    try:
        play(options, timing)
    except PipelineFailed as failure:
        print(f"the player failed: {failure}", file=sys.stderr)
        return 1
    json.dump({"flashes": timing.flashes, "beeps": timing.beeps, "beep_ends": timing.beep_ends, "sound": timing.sound}, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
