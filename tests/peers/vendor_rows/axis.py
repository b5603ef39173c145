"""AXIS devices: the parameter lists that a detection asks for, the parameter, PTZ and I/O requests, and MJPEG.

"axis-v3" is a 5.x camera with H.264, PTZ, two-way audio and three ports, whose parameter replies come chunked; "axis-v2" speaks
an older version of the interface; "axis-207" is an older camera that streams MJPEG and polls single pictures.
"""

from vendor_rows import Reply, Row, Video

LIST = "/axis-cgi/param.cgi?action=list&group="

V3_GROUPS = {
    "Properties.API.HTTP.Version": "root.Properties.API.HTTP.Version=3\r\n",
    "Brand.ProdShortName": "root.Brand.ProdShortName=AXIS P1344\r\n",
    "ImageSource.NbrOfSources": "root.ImageSource.NbrOfSources=1\r\n",
    "Properties.Image.Rotation": "root.Properties.Image.Rotation=0,180\r\n",
    "Properties.Image.Format": "root.Properties.Image.Format=jpeg,mjpeg,h264\r\n",
    "Properties.Image.Resolution": "root.Properties.Image.Resolution=1280x720,640x480,320x240\r\n",
    "PTZ.ImageSource.I0.PTZEnabled": "root.PTZ.ImageSource.I0.PTZEnabled=true\r\n",
    "AudioSource.NbrOfSources": "root.AudioSource.NbrOfSources=1\r\n",
    "Properties.Audio.Format": "root.Properties.Audio.Format=g711,g726\r\n",
    "IOPort": "root.IOPort.I0.Configurable=no\r\nroot.IOPort.I0.Direction=input\r\n"
              "root.IOPort.I1.Configurable=no\r\nroot.IOPort.I1.Direction=output\r\n",
}

COMMANDS = {
    "/axis-cgi/admin/param.cgi?": Reply(body=b"OK\r\n"),
    "/axis-cgi/com/ptz.cgi?query=position": Reply(body=b"pan=12.5\r\ntilt=-3\r\nzoom=100\r\n"),
    "/axis-cgi/com/ptz.cgi?": Reply(status=204),
    "/axis-cgi/io/input.cgi?check=1": Reply(body=b"input1=1\r\n"),
    "/axis-cgi/io/output.cgi?": Reply(body=b"OK\r\n"),
}

MJPEG = {"/axis-cgi/mjpg/video.cgi?": Video("multipart", "myboundary"), "/axis-cgi/jpg/image.cgi?": Video("jpeg")}


def groups(table, **changes):
    return {LIST + group: Reply(body=text.encode(), chunked=True) for group, text in {**table, **changes}.items()}


ROWS = {
    "axis-v3": Row(paths={**groups(V3_GROUPS), **COMMANDS}, video=MJPEG, login="digest"),
    "axis-v2": Row(paths={**groups(V3_GROUPS, **{"Properties.API.HTTP.Version": "root.Properties.API.HTTP.Version=2\r\n"}),
                          **COMMANDS}, video=MJPEG, login="digest"),
    "axis-207": Row(paths=COMMANDS, video=MJPEG, login="basic"),
}
