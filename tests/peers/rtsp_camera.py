#!/usr/bin/python3
"""A simulated network camera: GStreamer's RTSP server playing a video clip in an endless loop.

The clip is coded once at start (or read from --clip). Every path is served (or only --path, the others being not found), on loopback, over UDP, interleaved TCP and the HTTP
tunnel. Each client starts at the clip's first frame. With --shared all clients are fed by one pipeline instead, so that a hundred
of them cost little, and each one joins wherever the loop is.

Standard output gets "port N" once the camera listens, then one line a request, such as "DESCRIBE /live?channel=1".
With --burst-ms, --sound-late-ms, --pictures-late-ms, --reports-jump-ms, --timestamps-jump-ms, --restart-rtp, --pictures-clock-ppm,
--no-rtp-info, --jitter-ms or --session-seconds the camera's connections pass a relay (Relay): one that holds what the camera sends
and lets it through at once every so often, as a Wi-Fi link does, that sends the sound or the pictures late or each packet a little
late, that moves the sender reports or the RTP times, that leaves RTP-Info out of its answers, or that ends its connections; media
over UDP does not pass it, unless --udp-loss, --udp-reorder, --udp-ssrc-every, --udp-collision-at or --udp-restart-at sends each
track over UDP through a relay of its own (Datagrams) that loses or reorders its RTP packets, changes their SSRC, makes the camera
meet its own SSRC, or restarts its sender.
"""

import argparse
import heapq
import itertools
import math
import os
import random
import re
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
from collections import namedtuple

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstApp", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstApp, GstRtsp, GstRtspServer  # noqa: E402,F401
from gst_pipeline import Pipeline, PipelineFailed  # noqa: E402

ROLE = "viewer"
TONE_HZ = 400
G726_RATES = (16, 24, 32, 40)
TONE_BLOCKS_PER_SECOND = 50
BEEP_BLOCKS = 5
MARK_BLOCKS = 3 * BEEP_BLOCKS  # the long beep of --mark-every

VideoCodec = namedtuple("VideoCodec", "encoder parser payloader")
VIDEO = {
    "h264": VideoCodec(
        "x264enc speed-preset=veryfast threads=1 bitrate={bitrate} key-int-max={gop} bframes={bframes} b-adapt=false aud=false"
        " option-string=scenecut=0 ! video/x-h264,profile=main",
        "h264parse config-interval=-1 ! video/x-h264,stream-format=byte-stream,alignment=au",
        "rtph264pay pt=96",
    ),
    "mpeg4": VideoCodec("avenc_mpeg4 bitrate={bitrate}000 gop-size={gop}", "mpeg4videoparse config-interval=-1", "rtpmp4vpay pt=96 max-ptime=1"),
    "jpeg": VideoCodec("jpegenc", "identity", "rtpjpegpay pt=26"),
    # A codec that cameras offer and that cannot be recorded.
    "h265": VideoCodec(
        "x265enc speed-preset=ultrafast bitrate={bitrate} key-int-max={gop} option-string=bframes=0",
        "h265parse config-interval=-1 ! video/x-h265,stream-format=byte-stream,alignment=au",
        "rtph265pay pt=96",
    ),
}
AUDIO = {
    "pcmu": "mulawenc ! rtppcmupay",
    "pcma": "alawenc ! rtppcmapay",
    "l16": "audioresample ! audio/x-raw,rate=44100 ! audioconvert ! rtpL16pay pt=11",
    "l16-16k": "audioresample ! audio/x-raw,rate=16000 ! audioconvert ! rtpL16pay pt=96",  # dynamic, as the video's
    # Said to be 16000 Hz, but 8000 samples a second come, as from a camera whose SDP is wrong.
    "l16-16k-wrong": "audioconvert ! rtpL16pay pt=96",
    "g726": "avenc_g726 bitrate=32000 ! rtpg726pay pt=97",
    # Coded by ffmpeg, in the order of RFC 3551, which the payloader then leaves as it is: its own repacking of the encoder's
    # ATM order is right at 16 and 32 kbit/s only.
    **{f"g726-{kbits}": "rtpg726pay pt=97 force-aal2=true" for kbits in G726_RATES},
    "aac": "audioconvert ! avenc_aac ! rtpmp4gpay pt=96",  # the video's payload type, as many cameras do
    # The tone in payloads of 16,000 bytes, one every 2 s, as from a camera whose packets are far too large for a network path.
    "pcmu-large": "mulawenc ! rtppcmupay mtu=16052",
    # Payloads of 65,523 bytes every 20 ms, as from a camera whose packets hold far more than their clock has room for.
    "pcmu-misfit": "mulawenc ! rtppcmupay mtu=65535",
}
AUDIO_RATES = {"pcmu": 8000, "pcma": 8000, "g726": 8000, "l16": 44100, "l16-16k": 16000}  # of the RTP clock, for --rtp-wrap-in
PAUSE_S = 0.5  # a track that sends nothing for longer pauses, for --jump-in-pause
LARGE_BLOCK_TONES = 100  # tones of a block of "pcmu-large"
MISFIT_BLOCK_SAMPLES = 65_523
AUDIO_BLOCKS_PER_SECOND = {"pcmu-large": 8000 / (LARGE_BLOCK_TONES * 8000 // TONE_BLOCKS_PER_SECOND)}

Frame = namedtuple("Frame", "buffer position")  # position: the rank in display order


def parse_options():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    add = parser.add_argument
    add("--port", type=int, default=0, help="default: any free port")
    add("--video", choices=VIDEO, default="h264")
    add("--audio", choices=AUDIO, help="a 400 Hz tone, mono, at 8000 Hz (l16: 44100, l16-16k: 16000); default: no audio track")
    add("--beep", action="store_true", help="the tone only in the first 100 ms of each second, which a --clip of a second can mark")
    add("--mark-every", type=int, metavar="SECONDS",
        help="with --beep, the beep of every that many seconds' first is three times as long, as a --clip's white frame that lasts"
             " three pictures there would be, so that sound stored some whole seconds off its pictures shows")
    add("--burst-every", type=int, metavar="SECONDS", help="silence but for the tone in the last 100 ms of each period of that many seconds")
    add("--bursts-at", type=lambda text: [float(at) for at in text.split(",")], metavar="SECONDS,...",
        help="with --burst-every, the tone in the 100 ms from each of these instants of the period instead, which a --clip of that"
             " period can mark with its pictures (at their true instants, whatever --audio-clock-ppm says)")
    add("--audio-packet-ms", type=int, metavar="MS", help="sound in packets of that many milliseconds (G.711); default: 20")
    add("--no-reports", action="store_true", help="send no RTCP, so no sender reports")
    add("--no-rtp-info", action="store_true",
        help="answer PLAY without RTP-Info, so that nothing gives the tracks' RTP times at one instant")
    add("--audio-clock-ppm", type=int, default=0, metavar="PPM",
        help="the sound's clock runs that much fast: its blocks leave that much more often, with the RTP times of their samples")
    add("--burst-ms", type=int, metavar="MS", help="hold what the camera sends over TCP, and let it through every MS ms at once")
    add("--burst-track", choices=["sound", "pictures"], help="hold only that track's packets for --burst-ms; the other goes at once")
    add("--sound-late-ms", type=int, metavar="MS", help="send each packet of the sound over TCP that much after it was taken")
    add("--pictures-late-ms", type=int, metavar="MS", help="send each packet of the pictures over TCP that much after it was taken")
    add("--reports-jump-ms", type=int, metavar="MS",
        help="the sender reports over TCP say their instants that much later from --jump-at on, as a wall clock set once")
    add("--timestamps-jump-ms", type=int, metavar="MS",
        help="the RTP times over TCP, of the packets and of the sender reports, are that much later from --jump-at on, as a media"
             " clock set once")
    add("--jump-track", choices=["sound", "pictures"], help="only that track's reports or times jump, or its sender restarts")
    add("--rtp-wrap-in", type=float, metavar="SECONDS",
        help="each track's RTP times begin that many seconds of its clock below 2^32, so that they wrap as it runs")
    add("--wrap-track", choices=["sound", "pictures"], help="only that track's RTP times wrap, with --rtp-wrap-in")
    add("--numbers-wrap-in", type=int, metavar="PACKETS",
        help="each track's sequence numbers begin that many packets below 65536, so that they wrap as it runs")
    add("--restart-rtp", action="store_true",
        help="from --jump-at on, each track over TCP has a new SSRC and its RTP times a new origin, as a camera whose RTP sender"
             " restarts within the session; the pictures' change comes between two packets of one picture, as a relay's may")
    add("--restart-every", type=float, metavar="SECONDS",
        help="with --restart-rtp, the sender restarts again every that many seconds")
    add("--restart-pause-ms", type=int, metavar="MS",
        help="with --restart-rtp, each track that restarts sends nothing for that many ms before its first restart, the pictures"
             " from the start of a picture on; they then restart at the start of a picture")
    add("--pictures-clock-ppm", type=int, default=0, metavar="PPM",
        help="the RTP times of the pictures over TCP, and of their sender reports, run that much fast (negative: slow) against the"
             " instants when the pictures were taken and sent")
    add("--pictures-clock-ppm-from", type=float, default=0, metavar="SECONDS",
        help="with --pictures-clock-ppm, the pictures' RTP times run at --pictures-clock-ppm-before for that many seconds of them,"
             " and at --pictures-clock-ppm from there on, as a clock that changes its rate; their sender reports follow the same bend")
    add("--pictures-clock-ppm-before", type=int, default=0, metavar="PPM",
        help="how fast the pictures' RTP times run before --pictures-clock-ppm-from (negative: slow); default: true")
    add("--udp-loss", type=float, default=0, metavar="PERCENT",
        help="over UDP, lose that share of the RTP packets on their way to the client (the sender reports all pass)")
    add("--udp-ssrc-every", type=float, metavar="SECONDS",
        help="over UDP, every that many seconds each track takes a new SSRC in its RTP packets and sender reports while its"
             " sequence numbers and RTP times run on, as a sender that met a collision")
    add("--udp-reorder", type=float, default=0, metavar="PERCENT",
        help="over UDP, send that share of the RTP packets after the packet that follows them")
    add("--udp-collision-at", type=float, metavar="SECONDS",
        help="over UDP, that long after a track's first RTP packet, send the camera a receiver report under the track's own SSRC,"
             " which it takes for a collision (RFC 3550 8.2): it changes the track's SSRC, its numbers and RTP times running on")
    add("--udp-restart-at", type=float, metavar="SECONDS",
        help="over UDP, that long after a track's relay opened, its RTP packets and sender reports take a new SSRC and their"
             " sequence numbers and RTP times a new origin, as a sender that restarts within the session")
    add("--jitter-ms", type=int, metavar="MS",
        help="send each RTP packet between 0 and that many ms after it was taken, drawn anew for each: over TCP in their order, over"
             " UDP (through a relay of its own, as --udp-loss) overtaking each other; the sender reports go at once")
    add("--session-seconds", type=float, metavar="SECONDS",
        help="end each connection over TCP that long after it opened, as a camera whose RTSP sessions end every so often")
    add("--backlog", type=float, nargs=2, metavar=("SECONDS", "SPEED"),
        help="hold what each connection's first SECONDS bring over TCP, frames and reports, and then let it through SPEED times as"
             " fast as it came until it has caught up, as a camera that kept what it took while its client could not read it")
    add("--backlog-sound-after", type=float, metavar="SECONDS",
        help="with --backlog, the sound's packets and reports begin to leave that long after the pictures' have caught up, as a"
             " camera that queues each track on its own, and then catch up as fast")
    add("--jump-at", type=float, default=20, metavar="SECONDS", help="how long into each connection the reports or times jump")
    add("--jump-in-pause", action="store_true",
        help="the RTP times of --timestamps-jump-ms jump, track by track, at the first packet after --jump-at that ends a pause of"
             " its track (as with --sound-every), so that the clock steps while the track sends nothing")
    add("--sound-every", type=int, metavar="SECONDS", help="send sound only in the first second of each period of that many seconds")
    add("--pictures-every", type=int, metavar="SECONDS",
        help="send pictures only in the first second of each period of that many seconds")
    add("--clip", help="play this file (coded as --video says) instead of a test pattern")
    add("--save-clip", help="write the frames of one loop to this file, as an elementary stream")
    add("--pattern", default="ball", help="a videotestsrc pattern: ball moves, smpte75 is still, snow makes large frames")
    add("--size", default="320x240")
    add("--fps", type=int, default=25)
    add("--frames", type=int, default=50, help="length of the loop")
    add("--gop", type=int, default=25, help="frames from one key frame to the next")
    add("--bitrate", type=int, default=500, help="kbit/s")
    add("--bframes", type=int, default=0)
    add("--mtu", type=int, default=1400, help="largest RTP packet")
    add("--shared", action="store_true", help="one pipeline for all clients")
    add("--path", help="serve only this path, such as /cam0, and answer 404 Not Found to any other")
    add("--auth", choices=["basic", "digest"], help="default: no login")
    add("--user", default="admin")
    add("--password", default="secret")
    add("--talk-back", metavar="FILE", help="offer an ONVIF back channel (PCMU) and write what it receives to this file")
    return parser.parse_args()


def load_clip(options):
    """The caps and the frames, in coding order."""
    codec = VIDEO[options.video]
    if options.clip:
        source = f'filesrc location="{options.clip}" ! parsebin'
    else:
        width, height = options.size.split("x")
        source = (
            f"videotestsrc pattern={options.pattern} num-buffers={options.frames}"
            f" ! video/x-raw,format=I420,width={width},height={height},framerate={options.fps}/1"
            f" ! {codec.encoder.format(**vars(options))}"
        )
    pipeline = Pipeline(f"{source} ! {codec.parser} ! appsink name=sink sync=false")
    sink = pipeline.get("sink")
    samples = []
    pipeline.start()
    try:
        patience = time.monotonic() + 60
        while True:
            if sample := sink.try_pull_sample(100 * Gst.MSECOND):
                samples.append(sample)
                patience = time.monotonic() + 60
            elif sink.is_eos():
                break
            elif not pipeline.check(end_is_failure=False) and time.monotonic() > patience:
                raise PipelineFailed("no frame for 60 s")
    except PipelineFailed as failure:
        raise SystemExit(f"the clip cannot be coded: {failure}")
    finally:
        pipeline.stop()
    if not samples:
        raise SystemExit("the clip holds no frame")

    buffers = [sample.get_buffer() for sample in samples]
    shown = list(range(len(buffers)))
    if all(buffer.pts != Gst.CLOCK_TIME_NONE for buffer in buffers):
        shown.sort(key=lambda index: buffers[index].pts)
    positions = {index: position for position, index in enumerate(shown)}
    return samples[0].get_caps(), [Frame(buffer, positions[index]) for index, buffer in enumerate(buffers)]


def beep_blocks(second, mark_every):
    """How long the beep of that second of the loop lasts, in blocks of a fiftieth of a second."""
    return MARK_BLOCKS if mark_every and second % mark_every == 0 else BEEP_BLOCKS


def make_fast_beeps(speed, mark_every=None):
    """Blocks of 160 samples of a sound whose clock takes `speed` × 8000 samples a second, beeping in the first 100 ms of each
    true second (300 ms every `mark_every`), so that its beeps keep their place by the pictures: a loop of whole seconds that
    holds whole blocks."""
    per_second = round(8000 * speed)
    every = mark_every or 1
    seconds = next(length for length in range(every, 161 * every, every) if length * per_second % 160 == 0)
    loud = [per_second * beep_blocks(second, mark_every) // TONE_BLOCKS_PER_SECOND for second in range(seconds)]
    samples = [round(16000 * math.sin(2 * math.pi * TONE_HZ * n / per_second)) if n % per_second < loud[n // per_second] else 0
               for n in range(seconds * per_second)]
    caps = Gst.Caps.from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1")
    blocks = [struct.pack("<160h", *samples[at:at + 160]) for at in range(0, len(samples), 160)]
    return caps, [Frame(Gst.Buffer.new_wrapped(block), index) for index, block in enumerate(blocks)]


def make_fast_bursts(speed, period, bursts_at):
    """Blocks of 160 samples of a sound whose clock takes `speed` × 8000 samples a second, with the tone in the 100 ms from each
    of `bursts_at` of each true period of `period` seconds, so that its bursts keep their place by the pictures: a loop of whole
    periods that holds whole blocks."""
    per_second = round(8000 * speed)
    periods = next(count for count in range(1, 161) if count * period * per_second % 160 == 0)
    loud = BEEP_BLOCKS / TONE_BLOCKS_PER_SECOND
    samples = [round(16000 * math.sin(2 * math.pi * TONE_HZ * n / per_second))
               if any(at <= n / per_second % period < at + loud for at in bursts_at) else 0
               for n in range(periods * period * per_second)]
    caps = Gst.Caps.from_string("audio/x-raw,format=S16LE,layout=interleaved,rate=8000,channels=1")
    blocks = [struct.pack("<160h", *samples[at:at + 160]) for at in range(0, len(samples), 160)]
    return caps, [Frame(Gst.Buffer.new_wrapped(block), index) for index, block in enumerate(blocks)]


def make_tone(audio, beep=False, burst_every=None, speed=1.0, mark_every=None, bursts_at=None):
    """The caps and blocks of whole periods, to be looped like a clip; for G.726 the codes that ffmpeg gives of the period, once
    the coder has settled on it."""
    if beep and speed != 1:
        return make_fast_beeps(speed, mark_every)
    if burst_every and bursts_at and speed != 1:
        return make_fast_bursts(speed, burst_every, bursts_at)
    count = 8000 // TONE_BLOCKS_PER_SECOND
    tone = struct.pack(f"<{count}h", *(round(16000 * math.sin(2 * math.pi * 400 * n / 8000)) for n in range(count)))
    silent = TONE_BLOCKS_PER_SECOND * (burst_every or 1) - BEEP_BLOCKS
    if burst_every and bursts_at:
        loud = {round(at * TONE_BLOCKS_PER_SECOND) + block for at in bursts_at for block in range(BEEP_BLOCKS)}
        blocks = [tone if block in loud else bytes(len(tone)) for block in range(TONE_BLOCKS_PER_SECOND * burst_every)]
    elif burst_every:
        blocks = [bytes(len(tone))] * silent + [tone] * BEEP_BLOCKS
    elif beep:
        loud = [beep_blocks(second, mark_every) for second in range(mark_every or 1)]
        blocks = [block for count in loud for block in [tone] * count + [bytes(len(tone))] * (TONE_BLOCKS_PER_SECOND - count)]
    elif audio.startswith("g726-"):
        blocks = [tone] * TONE_BLOCKS_PER_SECOND
    elif audio == "pcmu-misfit":
        blocks = [(tone * (MISFIT_BLOCK_SAMPLES // count + 1))[:2 * MISFIT_BLOCK_SAMPLES]]
    else:
        blocks = [tone * (LARGE_BLOCK_TONES if audio == "pcmu-large" else 1)]
    if not audio.startswith("g726-"):
        rate = 16000 if audio == "l16-16k-wrong" else 8000
        caps = Gst.Caps.from_string(f"audio/x-raw,format=S16LE,layout=interleaved,rate={rate},channels=1")
        return caps, [Frame(Gst.Buffer.new_wrapped(block), index) for index, block in enumerate(blocks)]
    kbits = int(audio[5:])
    period = b"".join(blocks)
    coded = subprocess.run(["ffmpeg", "-v", "error", "-f", "s16le", "-ar", "8000", "-ac", "1", "-i", "-", "-c:a", "g726le", "-b:a",
                            f"{kbits}k", "-f", "g726le", "-"], input=period * 2, capture_output=True, check=True).stdout
    size = kbits * 1000 // 8 // TONE_BLOCKS_PER_SECOND
    # The second period, so that the coder's state at the seam is close to what it was at the start.
    settled = coded[len(coded) // 2:]
    caps = Gst.Caps.from_string(f"audio/x-adpcm,layout=g726,rate=8000,channels=1,bitrate={kbits * 1000}")
    return caps, [Frame(Gst.Buffer.new_wrapped(settled[at:at + size]), index) for index, at in enumerate(range(0, len(settled), size))]


def loop_clip(source, caps, frames, fps, pause_every=None, speed=1.0):
    """Feeds the appsrc on demand; the server's sinks pace the frames by their time stamps. With `pause_every`, only the first
    second of each period of that many seconds is sent: the payloader takes up the time after each pause, and the loop goes on
    where the time has come to, so that a loop of some seconds keeps its place by the clock. With `speed`, the frames come that
    much more often than their rate says, and their RTP times still count their samples. With both, each run is of the frames
    that lie in the first true second of its period, so that it starts where a second of the loop starts."""
    counter = itertools.count()
    reorder_delay = max(index - frame.position for index, frame in enumerate(frames))
    period = round(Gst.SECOND / fps / speed)
    per_second = round(fps)

    def runs_at(step):
        # A clock at another rate holds no whole number of frames a second: each run is then of the frames that lie within the
        # first true second of its period, in part or whole, so that the beep at its start is sent whole.
        if not pause_every or speed == 1.0:
            return True
        first, last = step * period, (step + 1) * period - 1
        return any((instant // Gst.SECOND) % pause_every == 0 for instant in (first, last))

    steps = (step for step in itertools.count() if runs_at(step))
    last_step = [-1]

    def push_frame(source, _length):
        number = next(counter)
        if speed == 1.0:
            paused = (number // per_second) * (pause_every - 1) * per_second if pause_every else 0
            starts = paused and number % per_second == 0
        else:
            paused = next(steps) - number
            starts = pause_every and number > 0 and number + paused != last_step[0] + 1
            last_step[0] = number + paused
        index = (number + paused) % len(frames)
        buffer = frames[index].buffer.copy_deep()
        buffer.unset_flags(Gst.BufferFlags.DISCONT)
        if starts:
            buffer.set_flags(Gst.BufferFlags.DISCONT)
        buffer.dts = (number + paused) * period
        buffer.pts = (number + paused - index + frames[index].position + reorder_delay) * period
        buffer.duration = period
        source.push_buffer(buffer)

    source.set_caps(caps)
    source.connect("need-data", push_frame)


def full_path(url):
    return url.abspath + (f"?{url.query}" if url.query else "")


class AnyPath(GstRtspServer.RTSPMountPoints):
    """Mounts the one stream on whatever path a client asks to have described."""

    def __init__(self, factory):
        super().__init__()
        self.factory = factory
        self.paths = set()

    def do_make_path(self, url):
        path = full_path(url)
        if path not in self.paths:
            self.paths.add(path)
            self.add_factory(path, self.factory)
        return path


class SharedFactory(GstRtspServer.RTSPMediaFactory):
    """One pipeline for all clients, whatever path each one used."""

    def __init__(self):
        super().__init__(shared=True)
        # An extra hold keeps the pipeline when its last client leaves: one that arrived during the clean-up would be refused.
        self.connect("media-constructed", lambda _, media: media.connect("prepared", lambda media: GLib.idle_add(self.hold, media)))

    @staticmethod
    def hold(media):
        media.prepare(None)

    def do_gen_key(self, _url):
        return "camera"


def starts(options, track):
    """The payloader's first RTP time and sequence number, where the options make them wrap."""
    properties = ""
    if options.rtp_wrap_in and options.wrap_track in (None, track):
        rate = 90000 if track == "pictures" else AUDIO_RATES.get(options.audio) or fail(f"no clock rate for {options.audio}")
        properties += f" timestamp-offset={2**32 - round(options.rtp_wrap_in * rate)}"
    if options.numbers_wrap_in:
        properties += f" seqnum-offset={65536 - options.numbers_wrap_in}"
    return properties


def make_factory(options, caps, frames):
    # Sources that cannot seek, like a camera's: the server then ignores the range that PLAY names.
    source = "appsrc is-live=true format=time min-latency=0 max-latency=-1"
    launch = f"{source} name=video ! {VIDEO[options.video].payloader} name=pay0 mtu={options.mtu}{starts(options, 'pictures')}"
    if options.audio:
        audio = AUDIO[options.audio] + starts(options, "sound")
        if options.audio_packet_ms:
            ptime = options.audio_packet_ms * Gst.MSECOND
            audio += f" min-ptime={ptime} max-ptime={ptime}"
        if options.sound_every:
            # The RTP time runs with the clock through the pauses, as a camera's does: the payloader's own count of the samples
            # would gain a packet at each return.
            audio += " perfect-rtptime=false"
        launch += f" {source} name=audio ! {audio} name=pay1"
    if options.talk_back:
        factory = GstRtspServer.RTSPOnvifMediaFactory()
        factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia.__gtype__)
        factory.set_backchannel_launch(
            '( capsfilter name=depay_backchannel caps="application/x-rtp,media=audio,payload=0,clock-rate=8000,encoding-name=PCMU"'
            f' ! rtppcmudepay ! filesink location="{options.talk_back}" buffer-mode=unbuffered async=false )'
        )
    else:
        factory = SharedFactory() if options.shared else GstRtspServer.RTSPMediaFactory()
    factory.set_launch(f"( {launch} )")
    factory.set_enable_rtcp(not options.no_reports)
    factory.set_buffer_size(4 << 20)

    def feed(_factory, media):
        pipeline = media.get_element()
        loop_clip(pipeline.get_by_name("video"), caps, frames, options.fps, options.pictures_every)
        if options.audio:
            speed = 1 + options.audio_clock_ppm / 1e6
            loop_clip(pipeline.get_by_name("audio"), *make_tone(options.audio, options.beep, options.burst_every, speed,
                                                                     options.mark_every, options.bursts_at),
                      AUDIO_BLOCKS_PER_SECOND.get(options.audio, TONE_BLOCKS_PER_SECOND), options.sound_every, speed)

    factory.connect("media-configure", feed)
    return factory


def require_login(server, factory, options):
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", ROLE)
    permissions = f"{ROLE},media.factory.access=(boolean)true,media.factory.construct=(boolean)true"
    factory.add_role_from_structure(Gst.Structure.new_from_string(permissions))

    basic, digest = GstRtsp.RTSPAuthMethod.BASIC, GstRtsp.RTSPAuthMethod.DIGEST
    auth = GstRtspServer.RTSPAuth()
    auth.add_basic(GstRtspServer.RTSPAuth.make_basic(options.user, options.password), token)
    auth.add_digest(options.user, options.password, token)
    auth.set_supported_methods(digest if options.auth == "digest" else basic)
    server.set_auth(auth)


class PlayingPipelines:
    """Puts back into PLAYING a live pipeline that the server left paused after a PLAY.

    On a busy machine GStreamer's RTSP server (1.22) now and then leaves the pipeline of a new live media paused once it has
    answered the PLAY: the client gets the one frame that prerolled, then nothing, while its requests are still answered.
    No client of this camera pauses, so a pipeline that a playing client uses and that rests in PAUSED is stuck.
    """

    CHECK_MS = 100

    def __init__(self):
        self.users = {}  # pipeline: the clients that play it
        GLib.timeout_add(self.CHECK_MS, self.check)

    def watch(self, client):
        client.connect("play-request", self.on_play)
        client.connect("teardown-request", lambda client, _context: self.forget(client))
        client.connect("closed", self.forget)

    def on_play(self, client, context):
        if context.sessmedia:
            self.users.setdefault(context.sessmedia.get_media().get_element(), set()).add(client)

    def forget(self, client):
        for pipeline, clients in list(self.users.items()):
            clients.discard(client)
            if not clients:
                del self.users[pipeline]

    def check(self):
        # A client that leaves meanwhile, on a thread of the server's, changes the map; a check that raised would never run again.
        for pipeline in list(self.users):
            _, current, pending = pipeline.get_state(0)
            if current == Gst.State.PAUSED and pending == Gst.State.VOID_PENDING:
                print("a pipeline was left paused after PLAY: set to PLAYING", file=sys.stderr, flush=True)
                pipeline.set_state(Gst.State.PLAYING)
        return True


def log_requests(_server, client):
    def log(_client, context, method):
        print(method, full_path(context.uri) if context.uri else "*", flush=True)

    for method in ("options", "describe", "setup", "play", "get-parameter", "teardown"):
        client.connect(f"{method}-request", log, method.upper().replace("-", "_"))


class Relay:
    """Forwards each connection to the camera, as a network between them would. What the client sends goes on at once. What the
    camera sends is cut into its RTSP and HTTP replies and its interleaved frames, each of which leaves when it is due: at once,
    or with `sound_late_ms` for a packet of the sound and `pictures_late_ms` for one of the pictures, so that the track is sent
    that much after it was taken while the sender reports stay true; with `burst_ms`, everything due waits for the next multiple of it on the monotonic clock and then goes at
    once. With `reports_jump_ms`, every sender report from `reports_jump_at` seconds into a connection on says its instant that
    much later, as a camera whose wall clock was set once; with `timestamps_jump_ms`, every RTP time from then on, of the packets
    and of the reports, is that much later by the clock rate that the SDP gives its track, as a camera whose media clock was set
    once; `jump_track` limits either jump to one track, and with `jump_in_pause` the RTP times of a track jump only at its first
    packet after `jump_at` that ends a pause of that track. With `burst_track`, only that track's packets wait for the next multiple
    of `burst_ms`. With `restart_rtp`, from `jump_at` on every track (or the `jump_track`) has a new SSRC and its RTP times a new
    origin, in its packets and its reports; the sequence numbers run on, and the pictures change at their first packet after
    `jump_at` that follows one with no marker, the rest of a picture, as a relay that switches its sources between two packets.
    With `restart_pause` too, each such track sends nothing from `restart_pause` before `jump_at` (the pictures from the start of
    a picture) until its restart, which the pictures then make at the start of a picture, with a count of its own. With `pictures_clock_ppm`, the RTP times of the pictures run that much fast from their first one, as from a
    camera whose picture clock is off while its pictures leave on time; with `pictures_clock_ppm_from`, only from that many
    seconds of their RTP time on, and at `pictures_clock_ppm_before` until then, in the packets and the reports alike. With `no_rtp_info`, the answers leave out their RTP-Info.
    With `backlog` (seconds, speed), the frames and reports of a connection's first seconds wait and then leave that many times as
    fast as they came, in their order, until they catch up; with `backlog_sound_after` too, the sound's wait until that long
    after the pictures' have caught up, then leave as fast. With `jitter`, each RTP packet leaves up to that many seconds late, drawn
    anew for each, but never before the packet before it; over UDP they pass a relay of their own (Datagrams), where they overtake
    each other. With `session_seconds`, each connection ends that long after it opened. Bytes that are neither a reply nor a frame end the camera, loudly."""

    def __init__(self, listener, camera_port, options):
        self.listener, self.camera_port = listener, camera_port
        self.period = options.burst_ms / 1000 if options.burst_ms else None
        self.burst_ms = self.period
        self.burst_type = None  # a payload type whose packets alone are held, or None for all
        if options.burst_track and self.period:
            self.burst_type = track_payload_type(options, options.burst_track)
            self.period = None
        self.late = {}  # seconds, by payload type
        if options.sound_late_ms:
            self.late[sound_payload_type(options)] = options.sound_late_ms / 1000
        if options.pictures_late_ms:
            self.late[pictures_payload_type(options)] = options.pictures_late_ms / 1000
        self.jump = round((options.reports_jump_ms or 0) / 1000 * 2**32)
        self.timestamps_jump = (options.timestamps_jump_ms or 0) / 1000
        self.jump_at = options.jump_at
        self.jump_in_pause = options.jump_in_pause
        self.backlog = options.backlog
        self.sound_held = None  # with --backlog-sound-after: how long the sound's queue holds, from the connection's start
        if options.backlog and options.backlog_sound_after is not None:
            held, speed = options.backlog
            self.sound_held = held * speed / (speed - 1) + options.backlog_sound_after
            self.sound_type = sound_payload_type(options)
        self.jump_type = track_payload_type(options, options.jump_track) if options.jump_track else None
        self.restart = options.restart_rtp
        self.restart_every = options.restart_every
        self.restart_pause = (options.restart_pause_ms or 0) / 1000
        self.pictures_speed = 1 + options.pictures_clock_ppm / 1e6 if options.pictures_clock_ppm else None
        self.pictures_speed_from = options.pictures_clock_ppm_from
        self.pictures_speed_before = 1 + options.pictures_clock_ppm_before / 1e6
        self.pictures_type = pictures_payload_type(options)
        self.no_rtp_info = options.no_rtp_info
        self.lossy = ((options.udp_loss / 100, options.udp_reorder / 100, (options.jitter_ms or 0) / 1000, options.udp_ssrc_every,
                       options.udp_collision_at, options.udp_restart_at)
                      if options.udp_loss or options.udp_reorder or options.jitter_ms or options.udp_ssrc_every
                      or options.udp_collision_at is not None or options.udp_restart_at else None)
        self.chance = random.Random(options.port or 85)
        self.jitter = (options.jitter_ms or 0) / 1000
        self.session_seconds = options.session_seconds
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            client, _ = self.listener.accept()
            threading.Thread(target=guarded, args=(self.serve, client), daemon=True).start()

    def serve(self, client):
        with client, socket.create_connection(("127.0.0.1", self.camera_port)) as camera:
            due = Due()
            setups = [] if self.lossy else None  # the datagram relays of the SETUP requests that await their reply
            forward = (lambda: self.copy_requests(client, camera, setups)) if self.lossy else (lambda: copy(client, camera))
            threads = [threading.Thread(target=guarded, args=(forward,), daemon=True),
                       threading.Thread(target=guarded, args=(self.cut, camera, due, setups), daemon=True),
                       threading.Thread(target=guarded, args=(self.send, due, client), daemon=True)]
            for thread in threads:
                thread.start()
            if self.session_seconds:
                ending = threading.Timer(self.session_seconds, lambda: [end.shutdown(socket.SHUT_RDWR) for end in (client, camera)])
                ending.daemon = True
                ending.start()
            for thread in threads:
                thread.join()

    def cut(self, camera, due, setups):
        """Reads the camera's units and gives each its time to leave."""
        opened = time.monotonic()
        stream = camera.makefile("rb")
        rates = dict(STATIC_RATES)  # by payload type, as the SDP gives them
        ticks = {}  # by SSRC: how far the RTP times jump, once they do
        types = {}  # payload type by SSRC, as its packets bear it
        origins = {}  # by SSRC of the pictures: the first RTP time, from which --pictures-clock-ppm counts
        restarted = {}  # by SSRC: (the new SSRC, how far its RTP times move), once the sender restarts
        pausing = set()  # the SSRCs that send nothing until they restart
        renumbered = {}  # by SSRC: how far the numbers of a sender that restarted after a pause move, to a count of its own
        last_read = {}  # by SSRC: when its last packet came from the camera
        taken = {}  # by SSRC: (RTP time, when) of its least-delayed packet, whence the instant that each packet was taken
        open_picture = set()  # the SSRCs whose last packet carried no marker
        late_as_last = 0.0  # with jitter, when the last packet leaves

        def scaled(ssrc, rtp_time):
            """The RTP time of the pictures as their fast or slow clock gives it."""
            if not self.pictures_speed or types.get(ssrc) != self.pictures_type:
                return rtp_time
            origin = origins.setdefault(ssrc, rtp_time)
            since = (rtp_time - origin + 2**31) % 2**32 - 2**31
            bend = round(self.pictures_speed_from * rates.get(self.pictures_type, 90000))
            if since <= bend:
                return (origin + round(since * self.pictures_speed_before)) % 2**32
            return (origin + round(bend * self.pictures_speed_before) + round((since - bend) * self.pictures_speed)) % 2**32

        def taken_at(ssrc, rtp_time, now):
            """When the camera took the packet, by its RTP time from the packet that came with the least delay: a pause that the
            relay makes is one of the media, whenever a busy machine lets it read the packets."""
            rate = rates.get(types.get(ssrc))
            if not rate:
                return now
            base_rtp, base = taken.setdefault(ssrc, (rtp_time, now))
            at = base + ((rtp_time - base_rtp + 2**31) % 2**32 - 2**31) / rate
            if at > now:
                taken[ssrc] = (rtp_time, now)
                return now
            return at

        def moves(ssrc):
            return self.jump_type is None or types.get(ssrc) == self.jump_type

        try:
            while first := stream.read(1):
                now = time.monotonic()
                if first != b"$":
                    reply = read_reply(first, stream)
                    if self.lossy and (ports := re.search(rb"server_port=(\d+)-(\d+)", reply)):
                        if not setups:
                            fail("a SETUP reply over UDP that no request awaits")
                        datagrams = setups.pop(0)
                        datagrams.start(int(ports[1]), int(ports[2]))
                        reply = reply.replace(ports[0], b"server_port=%d-%d" % datagrams.ports)
                    if self.no_rtp_info:
                        reply = re.sub(rb"\r\nRTP-Info:[^\r]*", b"", reply, flags=re.I)
                    rates.update((int(type), int(rate)) for type, rate in re.findall(rb"a=rtpmap: *(\d+) +[^/\s]+/(\d+)", reply))
                    due.put(now, reply)
                    continue
                head = stream.read(3)
                packet = stream.read(int.from_bytes(head[1:], "big"))
                if len(head) < 3 or len(packet) < int.from_bytes(head[1:], "big"):
                    break
                jumped = now - opened >= self.jump_at
                if self.backlog:
                    held, speed = self.backlog
                    ssrc = int.from_bytes(packet[4 if is_rtcp(packet) else 8:][:4], "big")
                    if self.sound_held is not None and types.get(ssrc, packet[1] & 0x7F) == self.sound_type:
                        held = self.sound_held
                    now = max(now, opened + held + (now - opened) / speed)
                if is_rtcp(packet):
                    if self.pictures_speed or (jumped and (self.jump or self.timestamps_jump or self.restart)):
                        packet = rewrite_reports(packet, lambda ssrc: self.jump if jumped and moves(ssrc) else 0,
                                                 lambda ssrc, rtp_time: (scaled(ssrc, rtp_time) + ticks.get(ssrc, 0)
                                                                         + restarted.get(ssrc, (ssrc, 0))[1]) % 2**32,
                                                 lambda ssrc: restarted.get(ssrc, (ssrc, 0))[0])
                    due.put(now, first + head + packet)
                    continue
                if len(packet) < 12:
                    fail("an RTP packet shorter than its header")
                ssrc, payload_type = int.from_bytes(packet[8:12], "big"), packet[1] & 0x7F
                types.setdefault(ssrc, payload_type)
                rtp_time = scaled(ssrc, int.from_bytes(packet[4:8], "big"))
                paused = now - last_read.get(ssrc, now) > PAUSE_S
                last_read[ssrc] = now
                if self.timestamps_jump and jumped and moves(ssrc) and (ssrc in ticks or paused or not self.jump_in_pause):
                    if ssrc not in ticks:
                        if (rate := rates.get(payload_type)) is None:
                            fail(f"no clock rate for the RTP times of payload type {payload_type}")
                        ticks[ssrc] = round(self.timestamps_jump * rate)
                    rtp_time += ticks[ssrc]
                within_picture = ssrc in open_picture
                if packet[1] & 0x80:
                    open_picture.discard(ssrc)
                else:
                    open_picture.add(ssrc)
                # A track pauses before its first restart from a packet that begins a picture, or any of the sound's.
                begins = payload_type != self.pictures_type or not within_picture
                if self.restart and self.restart_pause and moves(ssrc) and ssrc not in restarted:
                    at = taken_at(ssrc, int.from_bytes(packet[4:8], "big"), now) - opened
                    if ssrc not in pausing and at >= self.jump_at - self.restart_pause and begins:
                        pausing.add(ssrc)
                    if ssrc in pausing and not (at >= self.jump_at and begins):
                        continue
                if self.restart and jumped and moves(ssrc):
                    restarts = int((now - opened - self.jump_at) // self.restart_every) if self.restart_every else 0
                    # the pictures' sender changes between two packets of one picture, as a relay's may, or after a pause
                    if restarted.get(ssrc, (0, 0, None))[2] != restarts and (payload_type != self.pictures_type or within_picture
                                                                             or ssrc in pausing):
                        restarted[ssrc] = ((ssrc ^ (0x5EED5EED + restarts)) or 1, int.from_bytes(os.urandom(4), "big"), restarts)
                        if ssrc in pausing:
                            renumbered[ssrc] = 1000 + int.from_bytes(os.urandom(2), "big") % 60000
                    pausing.discard(ssrc)
                if self.restart and jumped and ssrc in restarted:
                    new_ssrc, offset, _ = restarted[ssrc]
                    rtp_time += offset
                    packet = packet[:8] + new_ssrc.to_bytes(4, "big") + packet[12:]
                    if ssrc in renumbered:
                        number = (int.from_bytes(packet[2:4], "big") + renumbered[ssrc]) % 2**16
                        packet = packet[:2] + number.to_bytes(2, "big") + packet[4:]
                packet = packet[:4] + (rtp_time % 2**32).to_bytes(4, "big") + packet[8:]
                now += self.late.get(payload_type, 0)
                if self.jitter:
                    # A stream keeps its order: a packet never leaves before the one before it.
                    now = max(now + self.chance.uniform(0, self.jitter), late_as_last)
                    late_as_last = now
                if payload_type == self.burst_type:
                    now = (now // self.burst_ms + 1) * self.burst_ms
                due.put(now, first + head + packet)
        finally:
            due.close()

    def copy_requests(self, client, camera, setups):
        """Passes the client's requests on, each SETUP over UDP with the ports of a datagram relay of its own in place of the
        client's. An HTTP tunnel's connections, whose requests are coded in their body, pass as they come."""
        stream = client.makefile("rb")
        while request := read_request(stream, passing=is_tunnel):
            if is_tunnel(request):
                camera.sendall(request)
                while data := stream.read1(65536):
                    camera.sendall(data)
                break
            if ports := re.search(rb"client_port=(\d+)-(\d+)", request):
                datagrams = Datagrams(int(ports[1]), int(ports[2]), *self.lossy, self.chance)
                setups.append(datagrams)
                request = request.replace(ports[0], b"client_port=%d-%d" % datagrams.ports)
            camera.sendall(request)
        camera.shutdown(socket.SHUT_WR)

    def send(self, due, client):
        try:
            while (units := due.take(self.period)) is not None:
                client.sendall(b"".join(units))
        finally:
            client.shutdown(socket.SHUT_WR)


class Due:
    """The units that wait to leave, by the instant when each may."""

    def __init__(self):
        self.waiting, self.count, self.closed = [], itertools.count(), False
        self.changed = threading.Condition()

    def put(self, at, unit):
        with self.changed:
            heapq.heappush(self.waiting, (at, next(self.count), unit))
            self.changed.notify()

    def close(self):
        with self.changed:
            self.closed = True
            self.changed.notify()

    def take(self, period):
        """All that is due at the first instant when something is (with `period`, the next multiple of it from there); None
        once the camera has closed and all has left."""
        with self.changed:
            while True:
                if not self.waiting:
                    if self.closed:
                        return None
                    self.changed.wait()
                    continue
                at = self.waiting[0][0]
                if period:
                    at = (at // period + 1) * period
                if self.closed:
                    at = time.monotonic()
                if (left := at - time.monotonic()) > 0:
                    self.changed.wait(left)
                    continue
                units = []
                while self.waiting and self.waiting[0][0] <= at:
                    units.append(heapq.heappop(self.waiting)[2])
                return units


class Datagrams:
    """Relays one track over UDP between the camera and the client, from a port pair of its own that each of them takes for the
    other's: RTP from the camera loses `loss` of its packets and sends `reorder` of them after the next one; RTCP passes both
    ways. With `jitter`, each RTP packet leaves between 0 and that many seconds late, drawn anew for each, so that later ones
    may overtake it. With `ssrc_every`, the camera's SSRC in its packets and reports changes every that many seconds. With
    `collide_at`, that many seconds after the camera's first RTP packet, the camera gets a receiver report and a description
    under its own SSRC from the relay's RTCP port, as from a client that drew the same SSRC. With `restart_at`, that many seconds
    after the relay opened, the camera's packets and reports take a new SSRC, and their numbers and RTP times a new origin."""

    def __init__(self, client_rtp, client_rtcp, loss, reorder, jitter, ssrc_every, collide_at, restart_at, chance):
        self.client = (client_rtp, client_rtcp)
        self.loss, self.reorder, self.jitter, self.chance = loss, reorder, jitter, chance
        self.ssrc_every, self.opened = ssrc_every, time.monotonic()
        self.collide_at, self.restart_at = collide_at, restart_at
        while True:
            rtp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            rtp.bind(("127.0.0.1", 0))
            port = rtp.getsockname()[1]
            if port % 2 or port == 65535:
                rtp.close()
                continue
            rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                rtcp.bind(("127.0.0.1", port + 1))
            except OSError:
                rtp.close()
                rtcp.close()
                continue
            break
        self.sockets, self.ports = (rtp, rtcp), (port, port + 1)

    def start(self, camera_rtp, camera_rtcp):
        self.camera = (camera_rtp, camera_rtcp)
        for index in (0, 1):
            threading.Thread(target=guarded, args=(self.relay, index), daemon=True).start()

    def relay(self, index):
        own, held = self.sockets[index], None
        late = None
        if self.jitter and index == 0:
            late = Due()
            threading.Thread(target=guarded, args=(self.send_late, own, late), daemon=True).start()
        while True:
            data, (_, port) = own.recvfrom(65536)
            if port != self.camera[index]:
                own.sendto(data, ("127.0.0.1", self.camera[index]))
                continue
            target = ("127.0.0.1", self.client[index])
            if index == 0 and self.collide_at is not None:
                timer = threading.Timer(self.collide_at, self.collide, (data[8:12],))
                timer.daemon = True
                timer.start()
                self.collide_at = None
            if self.ssrc_every:
                data = self.with_ssrc_of_now(data, index)
            if self.restart_at and time.monotonic() - self.opened >= self.restart_at:
                data = self.restarted(data, index)
            if index == 1:
                own.sendto(data, target)
                continue
            if self.chance.random() < self.loss:
                continue
            if held is None and self.chance.random() < self.reorder:
                held = data
                continue
            for unit in (data, held) if held is not None else (data,):
                if late:
                    late.put(time.monotonic() + self.chance.uniform(0, self.jitter), unit)
                else:
                    own.sendto(unit, target)
            held = None

    def with_ssrc_of_now(self, data, index):
        changes = int((time.monotonic() - self.opened) // self.ssrc_every)
        moved = lambda ssrc: (ssrc ^ (0x2545F491 * changes)) % 2**32 or 1  # noqa: E731
        if index == 1:
            return rewrite_reports(data, lambda _ssrc: 0, lambda _ssrc, rtp_time: rtp_time, moved)
        return data[:8] + moved(int.from_bytes(data[8:12], "big")).to_bytes(4, "big") + data[12:] if len(data) >= 12 else data

    @staticmethod
    def restarted(data, index):
        new_ssrc = lambda ssrc: (ssrc ^ 0x5EED5EED) or 1  # noqa: E731
        origin = lambda ssrc: (ssrc * 2654435761 + 0x40000000) % 2**32  # noqa: E731
        if index == 1:
            return rewrite_reports(data, lambda _ssrc: 0, lambda ssrc, rtp_time: (rtp_time + origin(ssrc)) % 2**32, new_ssrc)
        if len(data) < 12:
            return data
        ssrc = int.from_bytes(data[8:12], "big")
        number = (int.from_bytes(data[2:4], "big") + 20000) % 2**16
        rtp_time = (int.from_bytes(data[4:8], "big") + origin(ssrc)) % 2**32
        return data[:2] + number.to_bytes(2, "big") + rtp_time.to_bytes(4, "big") + new_ssrc(ssrc).to_bytes(4, "big") + data[12:]

    def collide(self, ssrc):
        """A receiver report with no block and a description of one chunk, both under the camera's own SSRC."""
        name = b"relay"
        report = bytes([0x80, 201, 0, 1]) + ssrc
        chunk = ssrc + bytes([1, len(name)]) + name
        chunk += bytes(4 - len(chunk) % 4)  # the items end with a null octet, padded to 32 bits
        description = bytes([0x81, 202]) + (len(chunk) // 4).to_bytes(2, "big") + chunk
        self.sockets[1].sendto(report + description, ("127.0.0.1", self.camera[1]))

    def send_late(self, own, late):
        while (units := late.take(None)) is not None:
            for unit in units:
                own.sendto(unit, ("127.0.0.1", self.client[0]))


def is_tunnel(head):
    """Whether a request opens one half of an HTTP tunnel."""
    return b"x-sessioncookie" in head.lower()


def read_request(stream, passing=lambda _head: False):
    """A request of the client with its body, or None once it has closed; only its head where `passing` says so of it."""
    request = b""
    while not request.endswith(b"\r\n\r\n"):
        line = stream.readline()
        if not line:
            return None
        if request or line.strip():
            request += line
    if passing(request):
        return request
    if length := re.search(rb"\r\nContent-Length: *(\d+)", request, re.I):
        request += stream.read(int(length[1]))
    return request


def read_reply(first, stream):
    """An RTSP reply with its body, or an HTTP reply's header, which opens a tunnel and has no end."""
    reply = first
    while not reply.endswith(b"\r\n\r\n"):
        line = stream.readline()
        if not line:
            return reply
        reply += line
    if not reply.startswith((b"RTSP/1.0 ", b"HTTP/1.")):
        fail(f"the camera sent what is neither a reply nor a frame: {reply[:40]!r}")
    if reply.startswith(b"RTSP/") and (length := re.search(rb"\r\nContent-Length: *(\d+)", reply, re.I)):
        reply += stream.read(int(length[1]))
    return reply


def is_rtcp(packet):
    return len(packet) > 1 and 200 <= packet[1] <= 204


STATIC_RATES = {0: 8000, 8: 8000, 26: 90_000}


def rewrite_reports(compound, jump, rtp_time, new_ssrc):
    """The compound packet with the NTP time of each sender report in it moved by what `jump` gives its SSRC, in units of
    2^-32 s, its RTP time as `rtp_time` maps it, and the SSRC of each report and description as `new_ssrc` gives it."""
    packet, at = bytearray(compound), 0
    while at + 8 <= len(packet):
        ssrc = int.from_bytes(packet[at + 4:at + 8], "big")
        if packet[at + 1] == 200 and at + 20 <= len(packet):
            ntp = (int.from_bytes(packet[at + 8:at + 16], "big") + jump(ssrc)) % 2**64
            packet[at + 8:at + 16] = ntp.to_bytes(8, "big")
            packet[at + 16:at + 20] = rtp_time(ssrc, int.from_bytes(packet[at + 16:at + 20], "big")).to_bytes(4, "big")
        if packet[at + 1] in (200, 202):
            packet[at + 4:at + 8] = new_ssrc(ssrc).to_bytes(4, "big")
        at += 4 * (1 + int.from_bytes(packet[at + 2:at + 4], "big"))
    return bytes(packet)


def track_payload_type(options, track):
    return sound_payload_type(options) if track == "sound" else pictures_payload_type(options)


def pictures_payload_type(options):
    return 26 if options.video == "jpeg" else 96


def sound_payload_type(options):
    """The payload type of the sound, which must differ from the pictures' for its packets to be known apart."""
    named = re.search(r"\bpt=(\d+)", AUDIO.get(options.audio or "", ""))
    sound = int(named[1]) if named else {"pcmu": 0, "pcma": 8}.get(options.audio)
    if sound is None or sound == pictures_payload_type(options):
        raise SystemExit(f"a relay that treats the sound on its own needs a sound whose payload type differs from the pictures', not"
                         f" {options.audio}")
    return sound


def copy(source, target):
    while data := source.recv(65536):
        target.sendall(data)
    target.shutdown(socket.SHUT_WR)


def guarded(function, *arguments):
    """A client that goes away ends its relay; the relay says nothing of it."""
    try:
        function(*arguments)
    except OSError:
        pass


def fail(message):
    print(message, file=sys.stderr, flush=True)
    os._exit(1)


def main():
    options = parse_options()
    Gst.init(None)
    caps, frames = load_clip(options)
    if options.save_clip:
        with open(options.save_clip, "wb") as file:
            file.writelines(frame.buffer.extract_dup(0, frame.buffer.get_size()) for frame in frames)

    server = GstRtspServer.RTSPOnvifServer() if options.talk_back else GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    relay = None
    if (options.burst_ms or options.sound_late_ms or options.pictures_late_ms or options.reports_jump_ms or options.timestamps_jump_ms
            or options.no_rtp_info or options.restart_rtp or options.pictures_clock_ppm or options.udp_loss or options.udp_reorder
            or options.backlog or options.jitter_ms or options.session_seconds or options.udp_ssrc_every
            or options.udp_collision_at is not None or options.udp_restart_at):
        relay = socket.create_server(("127.0.0.1", options.port), backlog=1024)
        server.set_service("0")
    else:
        server.set_service(str(options.port))
    server.set_backlog(1024)
    factory = make_factory(options, caps, frames)
    if options.path:
        mounts = GstRtspServer.RTSPMountPoints()
        mounts.add_factory(options.path, factory)
        server.set_mount_points(mounts)
    else:
        server.set_mount_points(AnyPath(factory))
    if options.auth:
        require_login(server, factory, options)
    server.connect("client-connected", log_requests)
    playing = PlayingPipelines()
    server.connect("client-connected", lambda _server, client: playing.watch(client))
    if not server.attach(None):
        raise SystemExit(f"cannot listen on port {options.port}")

    # A client that leaves without TEARDOWN keeps its session until it is swept.
    GLib.timeout_add_seconds(5, lambda: server.get_session_pool().cleanup() >= 0)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    if relay:
        Relay(relay, server.get_bound_port(), options)
    print("port", relay.getsockname()[1] if relay else server.get_bound_port(), flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
