"""HIKVision cameras: the ISAPI documents that set the camera up, answered as the camera answers them. The video is RTSP over
HTTP, which rtsp_camera.py serves."""

from vendor_rows import Reply, Row

OK = Reply(body=b'<?xml version="1.0" encoding="UTF-8"?>\r\n<ResponseStatus version="1.0">\r\n'
                b"<statusCode>1</statusCode>\r\n<statusString>OK</statusString>\r\n</ResponseStatus>\r\n",
           content_type="application/xml")
REBOOT = Reply(body=b'<?xml version="1.0" encoding="UTF-8"?>\r\n<ResponseStatus version="1.0">\r\n'
                    b"<statusCode>7</statusCode>\r\n<statusString>Reboot Required</statusString>\r\n"
                    b"<subStatusCode>rebootRequired</subStatusCode>\r\n</ResponseStatus>\r\n",
               content_type="application/xml")

PATHS = {"/ISAPI/System/fisheye": OK, "/Image/channels/": OK, "/Streaming/channels/": OK, "/ISAPI/System/reboot": OK,
         "/ISAPI/System/TwoWayAudio/channels/1/": OK}

ROWS = {
    "hikvision": Row(paths=PATHS, login="basic"),
    # The lens or flip document asks for a reboot, every time.
    "hikvision-reboot": Row(paths={**PATHS, "/ISAPI/System/fisheye": REBOOT, "/Image/channels/": REBOOT}, login="basic"),
}
