"""What the GStreamer peers need of a pipeline: branches linked to a source's pads by their media, as the pads come, and the bus
read, so that a peer whose pipeline fails ends at once with GStreamer's own words instead of waiting out its time-out."""

import sys
import threading

import gi

gi.require_version("Gst", "1.0")
from gi.repository import Gst  # noqa: E402


class PipelineFailed(Exception):
    pass


class Pipeline:
    def __init__(self, description):
        self.element = Gst.parse_launch(description)
        if not isinstance(self.element, Gst.Pipeline):  # a description of one element gives the element alone
            alone, self.element = self.element, Gst.Pipeline.new()
            self.element.add(alone)
        self.bus = self.element.get_bus()
        self._lock = threading.Lock()
        self._branches = {}
        self._linked = set()
        self._problems = []

    def get(self, name):
        return self.element.get_by_name(name)

    def add_branches(self, source, branches):
        """Adds each branch, a description such as "rtph264depay ! appsink name=video", and links to it the pad of the source
        whose caps have that media ("video", "audio") once the source adds it. A pad of another media, a second pad of one media
        and a link that fails are failures, which check() raises."""
        for media, description in branches.items():
            self._branches[media] = Gst.parse_bin_from_description(description, True)
            self.element.add(self._branches[media])
        self.get(source).connect("pad-added", self._link)

    def _link(self, _, pad):
        # On a thread of the source, and for two pads that come at once on two threads: the lock keeps them from racing for one
        # branch, and PyGObject, which looks the methods of a class up on first use, from racing in that look-up.
        with self._lock:
            try:
                caps = pad.get_current_caps() or pad.query_caps(None)
                media = caps.get_structure(0).get_string("media") if caps and caps.get_size() else None
                if media not in self._branches or media in self._linked:
                    self._problems.append(f"pad {pad.get_name()} of {caps.to_string() if caps else 'no caps'} has no branch")
                    return
                result = pad.link(self._branches[media].get_static_pad("sink"))
                if result != Gst.PadLinkReturn.OK:
                    self._problems.append(f"pad {pad.get_name()} of media {media} does not link: {result.value_nick}")
                    return
                self._linked.add(media)
            except Exception as error:  # noqa: BLE001 -- a handler's exception would only be printed, and the pad left unlinked
                self._problems.append(f"pad {pad.get_name()} cannot be linked: {error!r}")

    def start(self):
        caps = Gst.Caps.new_empty_simple("application/x-rtp")  # the handler's look-ups of methods, made on this thread first
        caps.get_size() and caps.get_structure(0).get_string("media") and caps.to_string()
        if self.element.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
            self.check()
            raise PipelineFailed("the pipeline does not start")

    def stop(self):
        self.element.set_state(Gst.State.NULL)

    def check(self, end_is_failure=True):
        """Raises PipelineFailed with the text of an error on the bus, of a pad that did not link, or of the end of the stream;
        answers whether the stream has ended where that is no failure. Warnings go to standard error."""
        with self._lock:
            if self._problems:
                raise PipelineFailed("; ".join(self._problems))
        kinds = Gst.MessageType.ERROR | Gst.MessageType.WARNING | Gst.MessageType.EOS
        while message := self.bus.pop_filtered(kinds):
            if message.type == Gst.MessageType.EOS:
                if end_is_failure:
                    raise PipelineFailed("the stream ended")
                return True
            error, debug = message.parse_error() if message.type == Gst.MessageType.ERROR else message.parse_warning()
            text = f"{message.src.get_name()}: {error.message} ({debug})"
            if message.type == Gst.MessageType.ERROR:
                raise PipelineFailed(text)
            print(f"warning from {text}", file=sys.stderr)
        return False

    def linked(self):
        with self._lock:
            return sorted(self._linked)
