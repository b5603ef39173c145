"""Etrovision cameras: the video form, whose reading the camera answers in HTTP/1.0 with its four encoder profiles in JSON, and
the sound form. The video is interleaved RTSP, which rtsp_camera.py serves."""

from vendor_rows import Reply, Row

PROFILES = (b'{"profiles":[{"profile_id_1":"1","codec":"H264","roistartx":"0","roistarty":"0","audioout":"on",'
            b'"record":"off","tvout":"ntsc"},{"profile_id_2":"2","codec":"MJPEG","roistartx":"16","roistarty":"8",'
            b'"audioout":"off","record":"on","tvout":"pal"}]}')

ROWS = {
    "etrovision": Row(paths={"/config/video.cgi?": Reply(body=PROFILES, content_type="application/json", version="1.0"),
                             "/config/audio.cgi?": Reply(body=b"OK\r\n")},
                      login="basic"),
}
