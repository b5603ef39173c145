"""D-Link: the NIPCA configuration interface and its MJPEG, the DCS-5220's setparam interface, and the pages from which the
universal driver tells the interface series (one row a series, and one that no series matches)."""

from vendor_rows import Reply, Row, Video

NIPCA = {"/config/video.cgi?": Reply(body=b"OK\r\n"), "/config/sensor.cgi?": Reply(body=b"OK\r\n"),
         "/config/sensor_info.cgi?": Reply(body=b"OK\r\n"), "/cgi-bin/admin/setparam.cgi?": Reply(body=b"OK\r\n")}
VIDEO = {"/video/mjpg.cgi?": Video("multipart", "video boundary--"), "/video": Video("multipart", "video boundary--"),
         "/image/jpeg.cgi": Video("jpeg")}


def info_page(version):
    return Reply(body=b"model=DCS-2132L\r\nbrand=D-Link\r\nnipca=" + version.encode() + b"\r\nversion=1.00\r\n")


def model_name(name):
    return Reply(body=b"system_info_modelname='" + name.encode() + b"'\r\n", chunked=True)


ROWS = {
    "dlink": Row(paths={**NIPCA, "/common/info.cgi": info_page("1.9.4")}, video=VIDEO, login="digest"),
    **{f"dlink-nipca-{version}": Row(paths={**NIPCA, "/common/info.cgi": info_page(version)}, video=VIDEO)
       for version in ("1.9", "1.9.3", "1.9.4", "1.9.5", "1.9.6", "2.0")},
    "dlink-setparam-7": Row(paths={**NIPCA, "/cgi-bin/admin/getparam.cgi?system_info_modelname": model_name("DCS-7010L")}),
    "dlink-setparam-8": Row(paths={**NIPCA, "/cgi-bin/admin/getparam.cgi?system_info_modelname": model_name("DCS-8525LH")}),
    "dlink-setparam-5": Row(paths={**NIPCA, "/cgi-bin/admin/getparam.cgi?system_info_modelname": model_name("DCS-5020L")}),
}
