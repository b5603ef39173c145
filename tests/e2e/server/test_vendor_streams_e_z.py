"""eneo, Etrovision, FLIR, HIKVision, Hunt, IPCam, IQinVision, Kamatec, Linkcom, MOBOTIX, Pelco, PlusTek, Samsung (the SNC-550 too), Siqura, SURVISION,
Vivotek (the 6000 series too) and Zavio cameras in the real program, each made from its type code as an operator
adds it, against the simulated vendor camera for their web interface and the simulated RTSP cameras for their video."""

from harness import wait_until

# type code, row of the simulated vendor camera, and where the video comes from: "web" (the device's own port), "raw:PORTNAME"
# (a raw port of the row) or an RTSP codec
DEVICES = [
    (0x01160002, "hikvision", "h264"),  # HIKVision DS-2CD2012, RTSP in HTTP after its ISAPI documents
    (0x01060003, "vivotek", "h264"),  # Vivotek 8000, RTSP in HTTP after setparam
    (0x01060002, "vivotek", "web"),  # Vivotek 7000, multipart MJPEG
    (0x010D0003, "samsung", "h264"),  # Samsung SUNAPI, its H.264 profile over interleaved RTSP
    (0x01090001, "iqinvision", "web"),  # IQeye511, pushed JPEG
    (0x010B0001, "zavio", "web"),  # Zavio F312, multipart MJPEG
    (0x010B0005, "zavio", "h264"),  # Zavio P5110, H.264 over RTSP in HTTP
    (0x01170001, "eneo", "web"),  # eneo ENC-501L, one picture a request after its form
    (0x011E0001, "rtsp-only", "h264"),  # FLIR F-612, RTSP in HTTP
    (0x011B0002, "rtsp-only", "h264"),  # Hunt HLC-79CD, interleaved RTSP
    (0x011F0003, "rtsp-only", "h264"),  # Pelco IL10, which keeps its own settings: interleaved RTSP five seconds on
    (0x01220001, "siqura", "h264"),  # Siqura HSD820H1, RTSP in HTTP after its two requests
    (0x01140001, "linkcom", "web"),  # Linkcom door phone, multipart JPEG after its form
    (0x01250001, "survision", "raw:mpeg4"),  # SURVISION, MPEG-4 frames in its own messages, with plate messages between
    (0x010D0001, "samsung-sdvr", "raw:control"),  # Samsung SNC-550, JPEG over its SDVR protocol after its form
    (0x01060001, "vivotek-vcm", "web"),  # Vivotek 6000, JPEG through its VCM tunnel on the web port
    (0x01100001, "kamatec", "raw:rtsp"),  # Kamatec 2CD852MF, RTSP with its H.264 on a second TCP connection
    (0x01030001, "plustek", "web"),  # PlusTek Opticam P1, multipart JPEG on the path of its web account
    (0x011C0001, "etrovision", "h264"),  # Etrovision EV8180A, interleaved RTSP after its profiles are read and set
    (0x0104000B, "mobotix", "web"),  # MOBOTIX Q25, MxPEG from its fast-stream page after its control page
]

# What each camera must have been asked, by the start of the request line.
EXPECTED = {
    0x01160002: ["PUT /Image/channels/1/ImageFlip", "PUT /Streaming/channels/1"],
    0x01060003: ["GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=h264&videoin_c0_s0_resolution="],
    0x01060002: ["GET /cgi-bin/admin/setparam.cgi?videoin_c0_s0_codectype=mjpeg&", "GET /video.mjpg"],
    0x010D0003: ["GET /stw-cgi/image.cgi?msubmenu=flip", "GET /stw-cgi/media.cgi?msubmenu=videoprofile&action=update&Channel=0&Profile=2"],
    0x01090001: ["GET /set.oid?OidSB1.2.7=", "GET /now.jpg?snap=spush"],
    0x010B0001: ["GET /cgi-bin/admin/param?action=update&General.Network.RTSP.Enabled=0&Image.I0.MJPEG.Resolution=",
                 "GET /cgi-bin/operator/param?action=update&Image.I0.MJPEG.Compression=", "GET /video.mjpg"],
    0x010B0005: ["GET /cgi-bin/admin/param?action=update&General.Network.RTP.R0.Multicast=1&Image.I0.Resolution=",
                 "GET /cgi-bin/operator/param?action=update&Image.I0.H264.Quality.Mode=vbr"],
    0x01170001: ["POST /img.htm", "GET /dms.jpg"],
    0x011E0001: [],
    0x011B0002: [],
    0x011F0003: [],
    0x01220001: ["GET /cgi-bin/videoprotocol.cgi?videoprotocol=2", "GET /cgi-bin/videoctrl.cgi?rotate=normal"],
    0x01140001: ["POST /cgi-bin/save_video.sh", "GET /video.mjpg"],
    0x01250001: ["CONNECT MPEG"],
    0x010D0001: ["POST /basic_ok.cgi", "SDVR LOGIN secretadmin", "SDVR CONTROL", "SDVR DATA2"],
    0x01060001: ["GET /cgi-bin/admin/setparam.cgi?video_codectype=1&video_size=", "POST /cgi-bin/control.cgi", "VCM SETUP",
                 "GET /cgi-bin/downstream.cgi?SID=", "VCM START_STREAM"],
    0x01100001: ["RTSP DESCRIBE /mpeg4/ch1/main/av_stream", "MEDIA session"],
    0x01030001: ["GET /cgi-bin/Stream?Video?Acc=admin?Pwd=morvenax?webcamPWD=LimeWafer739158"],
    0x011C0001: ["GET /config/video.cgi?sensor_mode=1mp&codec_p1=H264&", "GET /config/video.cgi?"],
    0x0104000B: ["GET /control/control?set&section=imagecontrol&size=2592x1944&framerate100=2500",
                 "GET /control/faststream.jpg?stream=MxPEG&fps="],
}


def test_each_stream_class_records_what_it_reads_after_setting_its_camera(server, cameras):
    web = cameras.vendor({f"d{index}": row for index, (_, row, _) in enumerate(DEVICES)}, "--user", "admin", "--password", "secret")
    rtsp = {"h264": cameras.rtsp("--video", "h264")}
    specs = []
    for index, (type_code, _, video) in enumerate(DEVICES):
        port = web.ports[f"d{index}"]
        name = f"d{index}"
        stream_port = (port if video == "web" else web.raw_ports[(name, video[4:])] if video.startswith("raw:")
                       else rtsp[video].port)
        specs.append(f"0x{type_code:08x}=admin:secret@127.0.0.1:{port},{stream_port}")
    server.configure(devices=specs, own_parameters=False, continuous=True)
    server.start()
    guids = server.guids()
    assert len(guids) == len(DEVICES)
    for guid in guids:
        assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
        assert server.wait_for_recording(guid, 10)
    for index, (type_code, _, _) in enumerate(DEVICES):
        for start in EXPECTED[type_code]:
            wait_until(lambda: any(line.startswith(start) for line in web.requests(f"d{index}")), start)


def test_with_the_cameras_own_settings_only_what_must_go_out_goes_out(server, cameras):
    web = cameras.vendor({"hik": "hikvision", "zavio": "zavio", "vcm": "vivotek-vcm", "sdvr": "samsung-sdvr", "etro": "etrovision"},
                         "--user", "admin", "--password", "secret")
    rtsp = cameras.rtsp("--video", "h264")
    server.configure(devices=[f"0x01160002=admin:secret@127.0.0.1:{web.ports['hik']},{rtsp.port}",
                              f"0x010b0001=admin:secret@127.0.0.1:{web.ports['zavio']},{web.ports['zavio']}",
                              f"0x01060001=admin:secret@127.0.0.1:{web.ports['vcm']},{web.ports['vcm']}",
                              f"0x010d0001=admin:secret@127.0.0.1:{web.ports['sdvr']},{web.raw_ports[('sdvr', 'control')]}",
                              f"0x011c0001=admin:secret@127.0.0.1:{web.ports['etro']},{rtsp.port}"],
                     own_parameters=True)
    server.start()
    for guid in server.guids():
        assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
    assert not web.requests("hik")
    assert [line for line in web.requests("zavio") if "param" in line] == [
        "GET /cgi-bin/admin/param?action=update&General.Network.RTSP.Enabled=0"]
    # The 6000 series names its codec all the same, and the SNC-550 knows its settings only from its form.
    assert [line for line in web.requests("vcm") if "setparam" in line] == ["GET /cgi-bin/admin/setparam.cgi?video_codectype=1"]
    assert any(line.startswith("POST /basic_ok.cgi") for line in web.requests("sdvr"))
    assert set(web.requests("etro")) == {"GET /config/video.cgi?"}  # the profiles are read, and nothing set


def test_each_ipcam_stream_class_records_after_its_request_or_its_login(server, cameras):
    web = cameras.vendor({"plain": "ipcam", "hai": "ipcam-hai", "jpeg": "ipcam", "h264": "ipcam"},
                         "--user", "admin", "--password", "secret")
    rtsp = {"jpeg": cameras.rtsp("--video", "jpeg"), "h264": cameras.rtsp("--video", "h264")}
    login = web.raw_ports
    server.configure(devices=[f"0x01020000=admin:secret@127.0.0.1:{web.ports['plain']}",
                              f"0x01020001=admin:secret@127.0.0.1:{web.ports['hai']},{login[('hai', 'login')]}",
                              f"0x01020006/MJPEG=admin:secret@127.0.0.1:{web.ports['jpeg']},{rtsp['jpeg'].port}",
                              f"0x011b0001/H.264=admin:secret@127.0.0.1:{web.ports['h264']},{rtsp['h264'].port}"],
                     own_parameters=False, continuous=True)
    server.start()
    guids = server.guids()
    assert len(guids) == 4
    for guid in guids:
        assert server.wait_for_picture(guid).startswith(b"\xff\xd8")
        assert server.wait_for_recording(guid, 10)
    expected = {"plain": "GET /Cmd.cgi?Cmd=ChangeResolution.cgi&ResType=&Cmd=ChangeCompressRatio.cgi&Ratio=",
                "hai": "LOGIN ", "jpeg": "POST /apply.cgi", "h264": "POST /apply.cgi"}
    for name, start in expected.items():
        wait_until(lambda: any(line.startswith(start) for line in web.requests(name)), start)


def test_ipcam_servers_record_their_channels_and_hoem_needs_its_token(server, cameras):
    web = cameras.vendor({"hs1": "ipcam", "hoem": "ipcam-hoem"}, "--user", "admin", "--password", "secret")
    hoem_login = web.raw_ports[("hoem", "login")]
    server.configure(devices=[f"0x02020002=admin:secret@127.0.0.1:{web.ports['hs1']}",
                              f"0x02020003=admin:secret@127.0.0.1:{web.ports['hoem']},{hoem_login}"],
                     own_parameters=False, continuous=True)
    server.start()
    wait_until(lambda: "IPCam HOEM client token not set" in server.log(), "the HOEM channels' failure")
    assert not any(line.startswith("LOGIN") for line in web.requests("hoem"))
    guids = server.guids()
    assert len(guids) == 8
    wait_until(lambda: sum(len(server.recorded(guid)) >= 10 for guid in guids) == 4, "the HS1 channels' recordings")
    assert sum(bool(server.recorded(guid)) for guid in guids) == 4  # the HOEM channels record nothing
    assert sum(line.startswith("GET /GetData.cgi") for line in web.requests("hs1")) >= 4
