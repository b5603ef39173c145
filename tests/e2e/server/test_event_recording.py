"""A camera whose pictures and sound are recorded on event, with their pre-record and post-record: what the store keeps of each
event, from outside, by the white pictures and the beeps that the camera shows and sounds at one instant."""

import struct

import pytest
from harness import PATIENCE, wait_until
from server_fixture import ffmpeg
from vendor_devices import CAMERA_PASSWORD, CAMERA_USER

DIGITUS = 0x01120002  # a camera whose model has a microphone, and whose RTSP stream feeds it
FPS = 20
PERIOD_S = 20  # of the camera's loop of pictures and sound
# In each period: two events closer than the pre-record and the post-record (3 s each by default), then one on its own. A
# white picture lasts long enough for the motion detection, which looks at a picture every 166 ms, to see it.
EVENTS_S = (4.9, 8.9, 16.9)
WHITE_S = 0.3
PRE_RECORD_S = 3.0
# The first event's pre-record begins on a key frame; the lone one's begins between the key frames of 13 s and 14 s, and none
# lies just after the start of either, where a detection that sees the white picture a little late would place it.
KEY_FRAMES_S = (0, 1, 1.9, 3, 4, 5, 5.9, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 19)
SOUND_BLOCK_S = 2080 / 8000  # a block of sound gathers RTP packets up to 2000 bytes of G.711
LOUD = 4000  # of the tone's peak of 16000


def flashing_clip(path):
    white = "+".join(f"between(t,{at},{at + WHITE_S - 0.01})" for at in EVENTS_S)
    ffmpeg("-f", "lavfi", "-i", f"color=black:s=320x240:r={FPS}", "-vf",
           f"drawbox=x=0:y=0:w=320:h=240:color=white:t=fill:enable='{white}'", "-frames:v", PERIOD_S * FPS, "-c:v", "libx264",
           "-g", "1000", "-bf", "0", "-sc_threshold", "0", "-force_key_frames", ",".join(map(str, KEY_FRAMES_S)),
           "-pix_fmt", "yuv420p", "-f", "h264", path)
    return path


def runs(times, gap):
    """The indexes of each run of times that follow each other within `gap`."""
    grouped = []
    for index, time in enumerate(times):
        if not grouped or time - times[grouped[-1][-1]] > gap:
            grouped.append([])
        grouped[-1].append(index)
    return grouped


def onsets(times, apart=1.0):
    """The first of each group of times that follow each other within `apart`."""
    return [times[run[0]] for run in runs(times, apart)]


def brightness(pictures):
    """The mean luma of each picture of a run that begins at a key frame, as ffmpeg decodes them."""
    output = ffmpeg("-f", "h264", "-i", "-", "-vf", "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-f", "null", "-",
                    input=b"".join(picture.payload for picture in pictures)).decode()
    return [float(line.split("=")[1]) for line in output.splitlines() if line.startswith("lavfi.signalstats.YAVG=")]


def picture_recordings(bubbles):
    """Each run of stored pictures that holds white ones: (its pictures, when its white pictures begin), in seconds."""
    recordings = []
    for run in runs([bubble.time / 1e7 for bubble in bubbles], 1.5 / FPS):
        pictures = [bubbles[index] for index in run]
        luma = brightness(pictures) if pictures[0].is_key else []
        assert len(luma) == len(pictures), "a recording that cannot be decoded from its first picture"
        if white := [picture.time / 1e7 for picture, value in zip(pictures, luma) if value > 128]:
            recordings.append((pictures, onsets(white)))
    return recordings


def mu_law(code):
    code = ~code & 0xFF
    magnitude = (((code & 0x0F) << 3) + 0x84 << (code >> 4 & 7)) - 0x84
    return -magnitude if code & 0x80 else magnitude


def sound_recordings(bubbles):
    """Each stretch of stored G.711 µ-law sound without a hole that holds beeps: (its start, its end, when its beeps begin),
    sample by sample, in seconds; a block is stamped at the end of its last sample."""
    blocks = []
    for bubble in bubbles:
        rate, _bits, _channels, size = struct.unpack_from("<3iI", bubble.payload)
        blocks.append((bubble.time / 1e7 - size / rate, bubble.time / 1e7, rate, bubble.payload[16:16 + size]))
    stretches = []
    for start, end, rate, samples in blocks:
        if not stretches or start - stretches[-1][1] > 0.01:
            stretches.append([start, end, []])
        stretches[-1][1] = end
        stretches[-1][2] += [start + index / rate for index, code in enumerate(samples) if abs(mu_law(code)) > LOUD]
    return [(start, end, onsets(loud)) for start, end, loud in stretches if loud]


# The camera's clocks true, or its sound's 0.5 % fast, whose rate the events of the first seconds come before or just after. (A
# picture clock off moves the pictures' times by up to 15 ms over a pre-record in those seconds, and with them where the
# pre-record begins against a key frame that lies 3 s before the event.)
@pytest.mark.parametrize("camera_options", [
    pytest.param([], id="true clocks"),
    pytest.param(["--audio-clock-ppm", "5000"], id="sound clock fast"),
])
def test_each_event_holds_its_whole_pre_record_of_pictures_and_sound_in_step_and_close_events_make_one_recording(server, cameras,
                                                                                                                  tmp_path,
                                                                                                                  camera_options):
    """The camera shows a white picture and sounds a beep at one instant, three times a period: its pictures are recorded on
    motion and its sound on sound, with the default 3 s before and after. The first event comes 4.9 s after the camera
    starts."""
    rtsp = cameras.rtsp("--shared", "--video", "h264", "--clip", flashing_clip(tmp_path / "clip.h264"), "--fps", str(FPS),
                        "--audio", "pcmu", "--burst-every", str(PERIOD_S), "--bursts-at", ",".join(map(str, EVENTS_S)),
                        *camera_options)
    vendor = cameras.vendor({"digitus": "avtech"}, "--user", CAMERA_USER, "--password", CAMERA_PASSWORD)
    server.logins.add((CAMERA_USER, CAMERA_PASSWORD))
    server.configure(devices=[f"0x{DIGITUS:08x}={CAMERA_USER}:{CAMERA_PASSWORD}@127.0.0.1:{vendor.ports['digitus']},{rtsp.port}"],
                     audio_in=True)
    server.start()
    camera = server.guids()[0]
    folder = wait_until(lambda: list(server.storage.glob("audio-in/*/data")), "a recorded microphone", 2 * PATIENCE)[0].parent.name
    # The third recording has begun, so the first two are whole.
    pictures = wait_until(lambda: len(found := picture_recordings(server.recorded(camera))) >= 3 and found[:2],
                          "three recordings of pictures", 4 * PATIENCE)
    sound = wait_until(lambda: len(found := sound_recordings(server.recorded(folder, "audio-in"))) >= 3 and found[:2],
                       "three recordings of sound", 4 * PATIENCE)

    frame = 1 / FPS
    (pair, (first, second)), (lone, (alone,)) = pictures
    assert abs(second - first - (EVENTS_S[1] - EVENTS_S[0])) < frame and abs(alone - first - (EVENTS_S[2] - EVENTS_S[0])) < frame
    # The first event's pre-record starts on a key frame to the millisecond, where the pictures' wall times may have moved by
    # the slew (some 1.5 ms in 3 s) either way: that key frame, or the one before it.
    for recording, event, key_frames_before_s in ((pair, first, (3.0, 3.9)), (lone, alone, (3.9,))):
        start = recording[0].time / 1e7
        # The pre-record begins at the key frame at or before its start, so that it can be decoded from its first picture: on
        # it where one lies there, at the one before where the start lies between two.
        assert recording[0].is_key and any(abs(event - start - before) < frame / 2 for before in key_frames_before_s), (
            event - start, key_frames_before_s)
        # The post-record holds the last white picture's 3 s.
        assert recording[-1].time / 1e7 - (event + WHITE_S - frame) >= PRE_RECORD_S - frame

    (pair_start, pair_end, (first_beep, second_beep)), (lone_start, lone_end, (lone_beep,)) = sound
    for (start, end, beeps), flashes in (((pair_start, pair_end, (first_beep, second_beep)), (first, second)),
                                         ((lone_start, lone_end, (lone_beep,)), (alone,))):
        # In step, and the sound's pre-record whole before its first beep: the detection stamps the block that holds the beep
        # with the end of its last sample, and the block that holds the start of the window goes with it.
        assert all(abs(beep - flash) <= 0.020 for beep, flash in zip(beeps, flashes)), (beeps, flashes)
        assert PRE_RECORD_S <= beeps[0] - start <= PRE_RECORD_S + 2 * SOUND_BLOCK_S, (beeps[0] - start)
        assert end - (beeps[-1] + 0.1) >= PRE_RECORD_S, end - beeps[-1]
    # Where a key frame lies at the start of the pre-record, the pictures begin there, and the sound, which is kept in whole
    # blocks from the one before the block that holds its window's start, no later and less than two blocks earlier. Where the
    # slew has put that key frame a hair after the start, the pictures begin at the one before it, 0.9 s earlier, and the sound
    # still there, by that key frame.
    key_frame = pair[0].time / 1e7 + (0.9 if abs(first - pair[0].time / 1e7 - 3.9) < frame / 2 else 0)
    assert -2 * SOUND_BLOCK_S <= pair_start - key_frame <= 0.020, (pair_start - pair[0].time / 1e7, first - pair[0].time / 1e7)
