// Every vendor stream class, made by its driver from a type code: the requests that set the camera up, the video request or
// RTSP path, the port and the wait, with and without the camera's own settings.
#include "StreamAccess.h"

#include <functional>

namespace
{

using Change = std::function<void(CQVVideoBasic&)>;

// For rows that test the plain settings. It must stay above kCases, which copies it: objects of
// one source file are initialized in the order they are written.
const Change kAsIs = [](CQVVideoBasic&) {};

// Turns a change of the settings into a change of the stream, the form a row stores. The function
// is moved into the closure, since it runs long after this call has returned.
Change Settings(std::function<void(TVideoSettings&)> change)
{
    return [change = std::move(change)](CQVVideoBasic& video) { change(video.GetSettings()); };
}

// Sets a resolution by its label, then applies `more` if there is one. Being last, `more` works on
// settings that already have the new size.
Change Size(std::string_view label, std::function<void(TVideoSettings&)> more = {})
{
    // The label is copied into a string, as the closure outlives the call and a view could be left
    // pointing at nothing.
    return Settings([label = std::string(label), more](TVideoSettings& settings) {
        settings.SetResolution(FindResolutionId(label));
        if (more)
            more(settings);
    });
}

// The first five fields say how to make the stream, the others what it must then show. Rows are
// filled by position, so a new field in the middle would shift the values of all of them.
struct TStreamCase
{
    const char* what;
    PeriphType type;
    std::string_view codec;
    // Runs on top of the plain settings, so a row names just what differs from them: 640x480,
    // quality 50 and no rotation, as the Basler MJPEG row shows.
    Change change;
    // True leaves the picture to the camera: the requests then do no more than select a stream and
    // a codec, or there are none at all.
    bool ownSettings;
    // Compared as a whole and in order. An empty list means that the stream must not configure the
    // camera, not that the row leaves it unchecked.
    std::vector<std::string> requests;
    // Path and query of the video, without a host. The raw JPEG stream of ACTi has none, so its
    // rows leave this empty.
    std::string video;
    std::string_view className;
    // The port the stream takes with no port set by the test: 80 for the HTTP streams and some of
    // the tunnelled or RTSP ones, 554 for most RTSP streams, 6002 and 7070 for the first ACTi
    // generation.
    uint16_t port;
    // The wait before the video is opened, checked just for streams derived from CQVVideoNetwork.
    uint32_t delayMs;
};

void PrintTo(const TStreamCase& row, std::ostream* out)
{
    *out << row.what;
}

// Codes of one vendor share their upper half, such as 0x0113 for ACTi and 0x0105 for D-Link. The
// lower half picks the model, and with it the class, the steps and the profile numbers expected
// below.
constexpr PeriphType kAcm1231 = 0x01130003, kAcm1431P = 0x0113000a, kTcm1231 = 0x0113000b, kKcm3911 = 0x01130015,
                     kActiUniversal = 0x01130014, kArecont = 0x010a0001, kBasler = 0x01230001, kBrickcom = 0x01180001,
                     kDigitus = 0x01120001, kDcs3710 = 0x0105000c, kDcs2121 = 0x01050004, kDcs942L = 0x01050008,
                     kDcs2210 = 0x01050009, kDcs6915 = 0x01050012, kDcs6815 = 0x01050014, kDcs7413 = 0x01050013,
                     kDcs5220 = 0x01050003, kDynsa = 0x011a0002;

// NumActions is the count of the actions, numbered from 0, and Parameter_N_0 belongs to Action_N.
// The first action puts the camera in Configure mode and the last puts it back to Normal, so the
// others must stay between them. Defined above kCases, which copies it during initialization.
const std::string kBaslerActions =
    "GET /cgi-bin/param_if.cgi?NumActions=7&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Configure"
    "&Action_1=Stream.StreamSelector.SetValue&Parameter_1_0=0&Action_2=Stream.EncoderType.SetValue&Parameter_2_0=JPEG"
    "&Action_3=Stream.OutputSize.SetValue&Parameter_3_0=Size_640x480&Action_4=Stream.Quality.SetValue&Parameter_4_0=50"
    "&Action_5=Sensor.ImageRotation.SetValue&Parameter_5_0=ROT_0&Action_6=Global.OperationMode.SetValue&Parameter_6_0=Normal";

// Literals side by side with no comma between them form one request; a comma starts the next, as
// in the D-Link rows with two. A comma lost or added there changes the number of requests
// expected. Where a setting has no counterpart on the camera, rows pin down what happens to it:
// left out, sent empty or replaced by a default.
const TStreamCase kCases[] = {
    // ACTi, first generation: the list 1, 2, 4, 8 of the ACM-1231.
    {"ACTi raw JPEG at the fastest step",
     kAcm1231,
     kCodecMJPEG,
     kAsIs,
     false,
     {"GET /cgi-bin/encoder?&CHANNEL=1&VIDEO_ENCODER=MJPEG&VIDEO_RESOLUTION=N640x480&VIDEO_MJPEG_FPS=8&VIDEO_MJPEG_QUALITY=50"
      "&VIDEO_FLIP_MODE=0"},
     "",
     "CQVVideoACTi",
     6002,
     0},
    {"ACTi raw JPEG keeps the camera's settings", kAcm1231, kCodecMJPEG, kAsIs, true, {}, "", "CQVVideoACTi", 6002, 0},
    {"ACTi H.264, rate 3 takes the step 4",
     kAcm1231,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         // The first step of 1, 2, 4, 8 that is not below 3 is 4, so the camera gives no fewer
         // pictures than asked.
         s.frameRate = 3;
         // Goes the other way: 1792 comes out as 1.5M, less than was asked.
         s.maxBitRate = 1792;
     }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=H264&VIDEO_RESOLUTION=N640x480&VIDEO_FPS_NUM=4"
      "&VIDEO_H264_QUALITY=MIDDLE&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0&VIDEO_MAX_BITRATE=1.5M"},
     "/track1",
     "CQVVideoACTiH264",
     7070,
     0},
    {"ACTi H.264, rate 9 reaches no step",
     kAcm1231,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         // Above the last step, 8, so nothing matches and VIDEO_FPS_NUM is left out of the request
         // altogether.
         s.frameRate = 9;
         // The H.264 quality is a word: 70 gives HIGH, the plain 50 gives MIDDLE, and 30 in the
         // next row gives LOW.
         s.quality = 70;
         // A half turn is a flip and a mirror together, so both go to 1.
         s.rotation = 180;
         // Too high for a figure of its own, it becomes UNLIMITED, as does the -1 of the next row.
         s.maxBitRate = 4096;
     }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=H264&VIDEO_RESOLUTION=N640x480"
      "&VIDEO_H264_QUALITY=HIGH&VIDEO_FLIP_MODE=1&VIDEO_MIRROR_MODE=1&VIDEO_MAX_BITRATE=UNLIMITED"},
     "/track1",
     "CQVVideoACTiH264",
     7070,
     0},
    {"ACTi H.264, a slow rate asks for 1",
     kAcm1231,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         // Values from 100000 up stand for slow rates, not for pictures per second. This class
         // sends its lowest step, 1, in place of the number.
         s.frameRate = 100005;
         s.quality = 30;
         s.maxBitRate = -1;
     }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=H264&VIDEO_RESOLUTION=N640x480&VIDEO_FPS_NUM=1"
      "&VIDEO_H264_QUALITY=LOW&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0&VIDEO_MAX_BITRATE=UNLIMITED"},
     "/track1",
     "CQVVideoACTiH264",
     7070,
     0},
    {"ACTi MPEG-4 with the camera's settings",
     kAcm1231,
     kCodecMPEG4,
     kAsIs,
     true,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=MPEG4"},
     "/track1",
     "CQVVideoACTiMPEG4",
     7070,
     0},
    {"ACTi PAL model",
     kAcm1431P,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) {
         // The PAL model writes its size with a P where the other models have an N, and has 25
         // among its steps.
         s.frameRate = 25;
         // Gets MIDDLE, the word that 50 gets too, and not LOW as 30 does.
         s.quality = 10;
         // 512 is written as 500K: the camera's own label, not the number converted.
         s.maxBitRate = 512;
     }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=MPEG4&VIDEO_RESOLUTION=P640x480&VIDEO_FPS_NUM=25"
      "&VIDEO_MPEG4_QUALITY=MIDDLE&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0&VIDEO_MAX_BITRATE=500K"},
     "/track1",
     "CQVVideoACTiMPEG4",
     7070,
     0},
    {"ACTi TCM at its largest size",
     kTcm1231,
     kCodecMJPEG,
     Size("1280x1024",
          [](TVideoSettings& s) {
              // Comes out as 18, so this model does not share the steps 1, 2, 4, 8 of the
              // ACM-1231.
              s.frameRate = 10;
              // MJPEG quality is a number here, but not the one set: 70 is sent as 80.
              s.quality = 70;
              s.rotation = 180;
          }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&CHANNEL=1&VIDEO_ENCODER=MJPEG&VIDEO_RESOLUTION=N1280x1024&VIDEO_FPS_NUM=18"
      "&VIDEO_MJPEG_QUALITY=80&VIDEO_FLIP_MODE=1&VIDEO_MIRROR_MODE=1"},
     "/track1",
     "CQVVideoACTiMJPEG",
     7070,
     0},
    // ACTi, second generation.
    {"ACTi KCM, constant bit rate",
     kKcm3911,
     kCodecH264,
     Settings([](TVideoSettings& s) { s.cbrBitRate = 2048; }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=DUAL&STREAM=1&VIDEO_ENCODER=H264&V2_VIDEO_RESOLUTION=640x480&VIDEO_FPS_NUM=0"
      "&VIDEO_GOP=1&VIDEO_H264_QUALITY=NONE&VIDEO_MAX_BITRATE=UNLIMITED&VIDEO_BITRATE=2M&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0"},
     "/stream1",
     "CQVVideoACTiKCM",
     80,
     7000},
    {"ACTi KCM MJPEG passes a slow rate on",
     kKcm3911,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.frameRate = 100005; }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=DUAL&STREAM=1&VIDEO_ENCODER=MJPEG&V2_VIDEO_RESOLUTION=640x480"
      "&VIDEO_FPS_NUM=100005&VIDEO_MJPEG_QUALITY=50&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0"},
     "/stream1",
     "CQVVideoACTiKCM",
     80,
     7000},
    {"ACTi universal, variable bit rate",
     kActiUniversal,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         // Changes which parameters are sent: the quality takes vbrQuality, and neither
         // VIDEO_MAX_BITRATE nor VIDEO_BITRATE appears. With a constant bit rate, as in the KCM
         // row above, the quality is NONE and both are there.
         s.vbr = true;
         s.vbrQuality = 70;
         // Held down to 60 in VIDEO_GOP.
         s.gov = 90;
     }),
     false,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE&STREAM=1&VIDEO_ENCODER=H264&V2_VIDEO_RESOLUTION=640x480&VIDEO_FPS_NUM=0"
      "&VIDEO_GOP=60&VIDEO_H264_QUALITY=70&VIDEO_FLIP_MODE=0&VIDEO_MIRROR_MODE=0"},
     "/stream1",
     "CQVVideoACTiUniversal",
     80,
     7000},
    {"ACTi universal with the camera's settings",
     kActiUniversal,
     kCodecMJPEG,
     kAsIs,
     true,
     {"GET /cgi-bin/encoder?&VIDEO_STREAM=SINGLE"},
     "/stream1",
     "CQVVideoACTiUniversal",
     80,
     7000},
    // Arecont.
    {"Arecont MJPEG",
     kArecont,
     kCodecMJPEG,
     Size("1600x1200"),
     false,
     {"GET /set?rotate=0"},
     "/mjpeg?res=full&x0=0&y0=0&x1=1600&y1=1200&quality=10&fps=16",
     "CQVVideoArecont",
     80,
     0},
    {"Arecont polls one picture",
     kArecont,
     kCodecMJPEG,
     Size("1600x1200", [](TVideoSettings& s) { s.frameRate = 100010; }),
     false,
     {"GET /set?rotate=0"},
     "/image?res=full&x0=0&y0=0&x1=1600&y1=1200&quality=10",
     "CQVVideoArecont",
     80,
     0},
    {"Arecont size outside its table",
     kArecont,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) {
         // The size stays at 640x480, which the table lacks, so the `res` and window parameters
         // are missing and the query starts with `&`. Quality 30 becomes 1 for MJPEG.
         s.quality = 30;
         // Sent as it is, whereas the plain rate comes out as 16 in the rows around.
         s.frameRate = 12;
         s.rotation = 180;
     }),
     false,
     {"GET /set?rotate=180"},
     "/mjpeg?&quality=1&fps=12",
     "CQVVideoArecont",
     80,
     0},
    {"Arecont second camera stream",
     kArecont,
     kCodecMJPEG,
     [](CQVVideoBasic& video) { video.SetStreamId(2); },
     false,
     {"GET /set2?rotate=0"},
     "/mjpeg2?&quality=10&fps=16",
     "CQVVideoArecont",
     80,
     0},
    {"Arecont with the camera's settings", kArecont, kCodecMJPEG, kAsIs, true, {}, "/mjpeg?", "CQVVideoArecont", 80, 0},
    {"Arecont H.264",
     kArecont,
     kCodecH264,
     Size("1600x1200",
          [](TVideoSettings& s) {
              // The same 30 that gives 1 for MJPEG gives 5 for H.264: each codec has its own
              // scale, though 50 is 10 on both.
              s.quality = 30;
              // A quarter turn is not passed on: the request says 0, where 180 in the MJPEG row
              // goes through.
              s.rotation = 90;
          }),
     false,
     {"GET /set?rotate=0"},
     "/h264.sdp?res=full&x0=0&y0=0&x1=1600&y1=1200&quality=5&fps=16",
     "CQVVideoArecontH264",
     554,
     0},
    {"Arecont H.264 with a bit rate",
     kArecont,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         s.frameRate = 25;
         // Adds `bitrate` at the end of the path. The other H.264 rows set none and must not show
         // the parameter.
         s.maxBitRate = 2000;
     }),
     false,
     {"GET /set?rotate=0"},
     "/h264.sdp?&quality=10&fps=25&bitrate=2000",
     "CQVVideoArecontH264",
     554,
     0},
    {"Arecont H.264 with the camera's settings",
     kArecont,
     kCodecH264,
     kAsIs,
     true,
     {},
     "/h264.sdp",
     "CQVVideoArecontH264",
     554,
     0},
    // Basler.
    {"Basler MJPEG",
     kBasler,
     kCodecMJPEG,
     kAsIs,
     false,
     {kBaslerActions},
     "/cgi-bin/mjpeg?stream=0&mode=live",
     "CQVVideoBaslerMJPEG",
     80,
     5000},
    {"Basler with the camera's settings",
     kBasler,
     kCodecMJPEG,
     kAsIs,
     true,
     {"GET /cgi-bin/param_if.cgi?NumActions=4&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Configure"
      "&Action_1=Stream.StreamSelector.SetValue&Parameter_1_0=0&Action_2=Stream.EncoderType.SetValue&Parameter_2_0=JPEG"
      "&Action_3=Global.OperationMode.SetValue&Parameter_3_0=Normal"},
     "/cgi-bin/mjpeg?stream=0&mode=live",
     "CQVVideoBaslerMJPEG",
     80,
     5000},
    {"Basler H.264 second stream",
     kBasler,
     kCodecH264,
     [](CQVVideoBasic& video) {
         // Has to reach two places, the selector in the configuration and the `stream` parameter
         // of the video path. If they differed, one stream would be set up and another shown.
         video.SetStreamId(1);
         // An odd value on purpose: it goes through unchanged, so no table of steps stands in
         // between.
         video.GetSettings().quality = 42;
         // Unlike Arecont H.264, this class does pass a quarter turn on, as ROT_270.
         video.GetSettings().rotation = 270;
     },
     false,
     {"GET /cgi-bin/param_if.cgi?NumActions=7&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Configure"
      "&Action_1=Stream.StreamSelector.SetValue&Parameter_1_0=1&Action_2=Stream.EncoderType.SetValue&Parameter_2_0=H_264"
      "&Action_3=Stream.OutputSize.SetValue&Parameter_3_0=Size_640x480&Action_4=Stream.Quality.SetValue&Parameter_4_0=42"
      "&Action_5=Sensor.ImageRotation.SetValue&Parameter_5_0=ROT_270&Action_6=Global.OperationMode.SetValue&Parameter_6_0="
      "Normal"},
     "/cgi-bin/rtsptunnel.cgi/h264?stream=1&mode=live",
     "CQVVideoBaslerH264",
     80,
     5000},
    {"Basler codec it does not know leaves a gap",
     kBasler,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.codec = kCodecMxPEG; }),
     false,
     {"GET /cgi-bin/param_if.cgi?NumActions=7&Action_0=Global.OperationMode.SetValue&Parameter_0_0=Configure"
      "&Action_1=Stream.StreamSelector.SetValue&Parameter_1_0=0&Action_3=Stream.OutputSize.SetValue&Parameter_3_0=Size_640x480"
      "&Action_4=Stream.Quality.SetValue&Parameter_4_0=50&Action_5=Sensor.ImageRotation.SetValue&Parameter_5_0=ROT_0"
      "&Action_6=Global.OperationMode.SetValue&Parameter_6_0=Normal"},
     "stream=0&mode=live",
     "CQVVideoBaslerMJPEG",
     80,
     5000},
    // Brickcom.
    {"Brickcom MJPEG",
     kBrickcom,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.frameRate = 10; }),
     false,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c1Enable=1&c1VideoFormatCodecType=MJPEG"
      "&c1VideoFormatResolutionWidth=640&c1VideoFormatResolutionHeight=480&c1VideoFormatFrameRate=10"
      "&c1VideoFormatConstantBitrate=0&c1VideoFormatQuality=40&c1TransportType=0"},
     "/stream/bidirect/channel1",
     "CQVVideoBrickcom",
     80,
     0},
    {"Brickcom H.264 with the camera's settings",
     kBrickcom,
     kCodecH264,
     kAsIs,
     true,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c2Enable=1&c2VideoFormatCodecType=H264"},
     "/stream/bidirect/channel2",
     "CQVVideoBrickcomH264",
     80,
     0},
    {"Brickcom H.264 holds the rate at 15",
     kBrickcom,
     kCodecH264,
     Settings([](TVideoSettings& s) { s.frameRate = 25; }),
     false,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c2Enable=1&c2VideoFormatCodecType=H264"
      "&c2VideoFormatResolutionWidth=640&c2VideoFormatResolutionHeight=480&c2VideoFormatFrameRate=15&c2TransportType=0"},
     "/stream/bidirect/channel2",
     "CQVVideoBrickcomH264",
     80,
     0},
    {"Brickcom MPEG-4 at the fastest rate",
     kBrickcom,
     kCodecMPEG4,
     kAsIs,
     false,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c2Enable=1&c2VideoFormatCodecType=MPEG4"
      "&c2VideoFormatResolutionWidth=640&c2VideoFormatResolutionHeight=480&c2VideoFormatFrameRate=30&c2TransportType=0"},
     "/stream/bidirect/channel2",
     "CQVVideoBrickcomMPEG4",
     80,
     0},
    {"Brickcom MJPEG slow rate, quality it does not map",
     kBrickcom,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) {
         // Brought to 1 for MJPEG, while the MPEG-4 row below sends its 100000 unchanged.
         s.frameRate = 100005;
         // Without a counterpart, the quality parameter is left out, where the plain 50 is sent as
         // 40.
         s.quality = 90;
     }),
     false,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c1Enable=1&c1VideoFormatCodecType=MJPEG"
      "&c1VideoFormatResolutionWidth=640&c1VideoFormatResolutionHeight=480&c1VideoFormatFrameRate=1"
      "&c1VideoFormatConstantBitrate=0&c1TransportType=0"},
     "/stream/bidirect/channel1",
     "CQVVideoBrickcom",
     80,
     0},
    {"Brickcom MPEG-4 sends 100000 as it is",
     kBrickcom,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) { s.frameRate = 100000; }),
     false,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c2Enable=1&c2VideoFormatCodecType=MPEG4"
      "&c2VideoFormatResolutionWidth=640&c2VideoFormatResolutionHeight=480&c2VideoFormatFrameRate=100000&c2TransportType=0"},
     "/stream/bidirect/channel2",
     "CQVVideoBrickcomMPEG4",
     80,
     0},
    {"Brickcom stored channel 3",
     kBrickcom,
     kCodecMJPEG,
     [](CQVVideoBasic& video) { video.SetStreamId(3); },
     true,
     {"POST /cgi-bin/channels.cgi action=updateAll&apply=1&c3Enable=1&c3VideoFormatCodecType=MJPEG"},
     "/stream/bidirect/channel1",
     "CQVVideoBrickcom",
     80,
     0},
    // Digitus (AVTECH).
    {"Digitus H.264 at 720P",
     kDigitus,
     kCodecH264,
     Size("1280x720",
          [](TVideoSettings& s) {
              // Framerate is a step of the camera and not a rate: 0 is the fastest, and 25 falls
              // on it.
              s.frameRate = 25;
              // Selects VBR, but the request keeps a MaxBitrate, here 4000 since the row sets
              // none.
              s.vbr = true;
          }),
     false,
     {"GET /cgi-bin/user/Config.cgi?action=set&Video.I0.StreamFormat=H264&Video.I0.H264.Resolution=720P&Video.I0.Framerate=0"
      "&Video.I0.H264.Quality=NORMAL&Video.I0.H264.MaxBitrate=4000&Video.I0.H264.RateCtrlMode=VBR"},
     "/live/h264",
     "CQVVideoDigitusH264",
     554,
     0},
    {"Digitus MJPEG with the camera's settings",
     kDigitus,
     kCodecMJPEG,
     kAsIs,
     true,
     {"GET /cgi-bin/user/Config.cgi?action=set&Video.I0.StreamFormat=MJPG"},
     "/live/mjpeg",
     "CQVVideoDigitus",
     554,
     0},
    {"Digitus size it has no name for",
     kDigitus,
     kCodecMJPEG,
     Size("800x600",
          [](TVideoSettings& s) {
              // The size 800x600 has no name on the camera, so the Resolution parameter is left
              // out and the rest is still sent. Rate 6 falls on step 4.
              s.frameRate = 6;
              s.quality = 30;
          }),
     false,
     {"GET /cgi-bin/user/Config.cgi?action=set&Video.I0.StreamFormat=MJPG&Video.I0.Framerate=4&Video.I0.Jpeg.Quality=LOW"},
     "/live/mjpeg",
     "CQVVideoDigitus",
     554,
     0},
    {"Digitus MPEG-4, constant bit rate",
     kDigitus,
     kCodecMPEG4,
     Size("352x288",
          [](TVideoSettings& s) {
              s.frameRate = 7;
              // The quality is a word again: BEST for 70, NORMAL for 50 and LOW for 30.
              s.quality = 70;
              // Passed on as 1000, with the mode CBR because `vbr` is left off.
              s.maxBitRate = 1000;
          }),
     false,
     {"GET /cgi-bin/user/Config.cgi?action=set&Video.I0.StreamFormat=MPEG4&Video.I0.Mpeg4.Resolution=CIF&Video.I0.Framerate=3"
      "&Video.I0.Mpeg4.Quality=BEST&Video.I0.Mpeg4.MaxBitrate=1000&Video.I0.Mpeg4.RateCtrlMode=CBR"},
     "/live/mpeg4",
     "CQVVideoDigitusMPEG4",
     554,
     0},
    // D-Link, the single-codec NIPCA classes.
    {"DCS-3710 rate steps",
     kDcs3710,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.frameRate = 27; }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=15&quality=75",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/video1.mjpg?profileid=1",
     "CQVVideoDlinkNIPCAMJPEG",
     80,
     3000},
    {"DCS-2121 rate",
     kDcs2121,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.frameRate = 27; }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=30&quality=75",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/video/mjpg.cgi?profileid=1",
     "CQVVideoDlinkNIPCAMJPEG",
     80,
     3000},
    {"DCS-2121 polls its snapshot",
     kDcs2121,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) {
         // A slow rate changes the address of the video: the snapshot is fetched instead of the
         // stream. The configuration still asks for 30.
         s.frameRate = 100005;
         s.rotation = 180;
     }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=30&quality=75",
      "GET /config/sensor.cgi?flip=on&mirror=on"},
     "/image/jpeg.cgi",
     "CQVVideoDlinkNIPCAMJPEG",
     80,
     3000},
    {"DCS-2121 H.264, quality it does not map",
     kDcs2121,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         // The request ends after the quality mode, with no `quality` parameter, since 10 has no
         // counterpart.
         s.quality = 10;
         // Neither flip nor mirror can give a quarter turn, so the sensor request goes out with an
         // empty query. It is still sent and still counts in the list.
         s.rotation = 90;
     }),
     false,
     {"GET /config/video.cgi?profileid=2&codec=H.264&resolution=640x480&framerate=30&qualitymode=Fixquality",
      "GET /config/sensor.cgi?"},
     "/play2.sdp",
     "CQVVideoDlinkNIPCAH264",
     554,
     3000},
    {"DCS-2121 MPEG-4 at a large size",
     kDcs2121,
     kCodecMPEG4,
     Size("1024x768", [](TVideoSettings& s) { s.quality = 90; }),
     false,
     {"GET /config/video.cgi?profileid=2&codec=MPEG4&resolution=1024x768&framerate=10&qualitymode=Fixquality&quality=75",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/play2.sdp",
     "CQVVideoDlinkNIPCAMPEG4",
     554,
     3000},
    {"DCS-2121 with the camera's settings",
     kDcs2121,
     kCodecH264,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=2&codec=H.264"},
     "/play2.sdp",
     "CQVVideoDlinkNIPCAH264",
     554,
     3000},
    {"DCS-942L numbers MPEG-4 2",
     kDcs942L,
     kCodecMPEG4,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=2&codec=MPEG4"},
     "/play2.sdp",
     "CQVVideoDlinkNIPCAMPEG4",
     554,
     3000},
    {"DCS-942L numbers MJPEG 3",
     kDcs942L,
     kCodecMJPEG,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=3&codec=MJPEG"},
     "/video/mjpg.cgi?profileid=3",
     "CQVVideoDlinkNIPCAMJPEG",
     80,
     3000},
    {"DCS-2210 numbers H.264 1",
     kDcs2210,
     kCodecH264,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=1&codec=H.264"},
     "/live1.sdp",
     "CQVVideoDlinkNIPCAH264",
     554,
     3000},
    {"DCS-2210 numbers MJPEG 2",
     kDcs2210,
     kCodecMJPEG,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=2&codec=MJPEG"},
     "/video/mjpg.cgi?profileid=2",
     "CQVVideoDlinkNIPCAMJPEG",
     80,
     3000},
    // D-Link, the general NIPCA class.
    {"DCS-6915 MJPEG, quality it does not map",
     kDcs6915,
     kCodecMJPEG,
     Settings([](TVideoSettings& s) { s.quality = 10; }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=MJPEG&resolution=640x480&framerate=0&quality=",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live4.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-6915 H.264, constant bit rate",
     kDcs6915,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         s.frameRate = 25;
         // Passed on as it is in `goplength`; the plain settings show there as 0 in the DCS-6815
         // rows.
         s.gov = 30;
         // This model takes the number itself. The DCS-6815 rows below expect a unit instead: 2048
         // is written 2M and 1000 is written 1000K.
         s.cbrBitRate = 2048;
     }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=25&goplength=30&qualitymode=CBR&bitrate=2048",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-6815 bit rate in megabits",
     kDcs6815,
     kCodecH264,
     Settings([](TVideoSettings& s) { s.cbrBitRate = 2048; }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=0&goplength=0&qualitymode=CBR&bitrate=2M",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live1.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-6815 bit rate in kilobits",
     kDcs6815,
     kCodecH264,
     Settings([](TVideoSettings& s) { s.cbrBitRate = 1000; }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=0&goplength=0&qualitymode=CBR&bitrate=1000K",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live1.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-6815 fixed quality in digits",
     kDcs6815,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) {
         // Switches the mode from CBR to Fixquality, and the last parameter from `bitrate` to
         // `quality`.
         s.vbr = true;
         // Becomes the digit 2 on this model; the DCS-7413 below, served by the same class, takes
         // a word such as Excellent for 70.
         s.vbrQuality = 30;
     }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=MPEG4&resolution=640x480&framerate=0&goplength=0&qualitymode=Fixquality&quality=2",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live1.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-7413 fixed quality in words",
     kDcs7413,
     kCodecH264,
     Settings([](TVideoSettings& s) {
         s.vbr = true;
         s.vbrQuality = 70;
     }),
     false,
     {"GET /config/video.cgi?profileid=1&codec=H.264&resolution=640x480&framerate=0&goplength=0&qualitymode=Fixquality"
      "&quality=Excellent",
      "GET /config/sensor.cgi?flip=off&mirror=off"},
     "/live1.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    {"DCS-6915 with the camera's settings",
     kDcs6915,
     kCodecH264,
     kAsIs,
     true,
     {"GET /config/video.cgi?profileid=1&codec=H.264"},
     "/live.sdp",
     "CQVVideoDlinkNipca",
     554,
     2000},
    // D-Link DCS-5220.
    {"DCS-5220 constant bit rate it does not map",
     kDcs5220,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) {
         // Sent as the key frame interval, which is 0 in the rows that leave it unset.
         s.gov = 30;
         // With no counterpart on the camera, 1000 falls back to 4000000 instead of being left out
         // or rounded to a neighbour.
         s.cbrBitRate = 1000;
         // A quarter turn gives 0 for both flip and mirror. They are still sent, where the
         // DCS-2121 leaves them out.
         s.rotation = 90;
     }),
     false,
     {"GET /cgi-bin/admin/setparam.cgi?&video_resolution=640x480&video_maxframe=30&video_keyinterval=30&video_quality=0"
      "&video_bitrate=4000000&video_flip=0&video_mirror=0"},
     "/live.sdp",
     "CQVVideoDLink7000MPEG4_UDP",
     554,
     0},
    {"DCS-5220 32 kbit/s",
     kDcs5220,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) {
         s.frameRate = 12;
         // Kilobits become bits by a table and not by a product: 32 is sent as 30000.
         s.cbrBitRate = 32;
         s.rotation = 180;
     }),
     false,
     {"GET /cgi-bin/admin/setparam.cgi?&video_resolution=640x480&video_maxframe=12&video_keyinterval=0&video_quality=0"
      "&video_bitrate=30000&video_flip=1&video_mirror=1"},
     "/live.sdp",
     "CQVVideoDLink7000MPEG4_UDP",
     554,
     0},
    {"DCS-5220 fixed quality",
     kDcs5220,
     kCodecMPEG4,
     Settings([](TVideoSettings& s) {
         // Sets `video_quality` to 1 and replaces `video_bitrate` with `video_quant`, where 30
         // becomes 5.
         s.vbr = true;
         s.vbrQuality = 30;
     }),
     false,
     {"GET /cgi-bin/admin/setparam.cgi?&video_resolution=640x480&video_maxframe=30&video_keyinterval=0&video_quality=1"
      "&video_quant=5&video_flip=0&video_mirror=0"},
     "/live.sdp",
     "CQVVideoDLink7000MPEG4_UDP",
     554,
     0},
    {"DCS-5220 with the camera's settings",
     kDcs5220,
     kCodecMPEG4,
     kAsIs,
     true,
     {},
     "/live.sdp",
     "CQVVideoDLink7000MPEG4_UDP",
     554,
     0},
    // Dynsa.
    {"Dynsa H.264", kDynsa, kCodecH264, kAsIs, false, {}, "/snl/live/1/1", "CQVVideoDynsaH264", 554, 1000},
    {"Dynsa MJPEG", kDynsa, kCodecMJPEG, kAsIs, true, {}, "/snl/live/1/3", "CQVVideoDynsaMJPEG", 554, 1000},
    {"Dynsa stored stream 2",
     kDynsa,
     kCodecH264,
     [](CQVVideoBasic& video) { video.SetStreamId(2); },
     false,
     {},
     "/snl/live/1/2",
     "CQVVideoDynsaH264",
     554,
     1000},
};

// Empty, as each row makes a device of its own in the test body and nothing carries over from one
// to the next.
class VendorStreamRequests : public testing::TestWithParam<TStreamCase>
{
};

// Makes the stream the way the driver does, from the type and the codec, then compares what it
// would send with the row. No camera is involved: the requests are listed as text.
TEST_P(VendorStreamRequests, MatchTheCamerasInterface)
{
    const TStreamCase& row = GetParam();
    const std::unique_ptr<CQVPeriphBasic> device = test::MakeDevice(row.type, row.codec, row.ownSettings);
    // These checks stop the test, as the lines after them go through the pointers.
    ASSERT_TRUE(device);
    CQVVideoBasic* video = device->GetVideoList(0)->GetHead();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetClassName(), row.className);
    // The plain settings replace whatever the driver chose, and the row's change comes after them;
    // the other way round they would wipe it out. A change may also touch the stream itself, such
    // as its id.
    video->GetSettings() = test::PlainSettings(row.codec);
    row.change(*video);

    EXPECT_EQ(test::ListConfigRequests(*video), row.requests);
    EXPECT_EQ(test::GetVideoTarget(*video), row.video);
    EXPECT_EQ(video->GetPort(), row.port);
    // A stream of another kind gives null here and has no wait to compare, so its `delayMs` is not
    // looked at.
    if (auto* network = dynamic_cast<CQVVideoNetwork*>(video))
    {
        EXPECT_EQ(test::NetworkAccess::Delay(*network), row.delayMs);
    }
}

// With no name function, tests are numbered by the position of their row: one inserted in the
// middle renumbers those after it. The label in `what` tells which row failed.
INSTANTIATE_TEST_SUITE_P(AllClasses, VendorStreamRequests, testing::ValuesIn(kCases));

// The constant bit rate of the second generation, in the unit of each class, whatever the locale.
TEST(ActiSecondGeneration, WritesBitRatesInItsUnit)
{
    struct TRate
    {
        PeriphType type;
        int32_t kbps;
        std::string_view text;
    };
    // Rates count 1024 to the megabit: 1536 is 1.5M, and 1280, which is 1.25, is cut to 1.2M. The
    // two classes part on the same input: 2048 is 2M or 2.0M, and 1000 is 1000K or 1M.
    const TRate rates[] = {{kKcm3911, 512, "512K"},        {kActiUniversal, 512, "512K"}, {kKcm3911, 1536, "1.5M"},
                           {kActiUniversal, 1536, "1.5M"}, {kKcm3911, 2048, "2M"},        {kActiUniversal, 2048, "2.0M"},
                           {kKcm3911, 1000, "1000K"},      {kActiUniversal, 1000, "1M"},  {kKcm3911, 1280, "1.2M"}};
    for (const TRate& rate : rates)
    {
        const auto device = test::MakeDevice(rate.type, kCodecH264, false);
        CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
        // Replaces all the settings, so the bit rate has to be set after it.
        video.GetSettings() = test::PlainSettings(kCodecH264);
        video.GetSettings().cbrBitRate = rate.kbps;
        // The `&` on each side pins the whole value, so that a text which merely begins a longer
        // one does not match. `at(0)` throws if no request is listed, where `[0]` would read past
        // the end.
        EXPECT_THAT(test::ListConfigRequests(video).at(0), testing::HasSubstr("&VIDEO_BITRATE=" + std::string(rate.text) + "&"))
            << rate.type << " " << rate.kbps;
    }
}

TEST(DigitusRates, FallOnTheCamerasSteps)
{
    // Pairs at the edges of the steps: 7 and 8 share step 3, 9 to 11 step 2, 12 to 15 step 1, and
    // from 16 on it is 0. The plain 0 and the slow 100005 get step 0 as well.
    const std::pair<int32_t, int> steps[] = {{6, 4},  {7, 3},  {8, 3},  {9, 2}, {11, 2},
                                             {12, 1}, {15, 1}, {16, 0}, {0, 0}, {100005, 0}};
    // One device serves all the rates, which also shows that the request follows the settings of
    // the moment and is not kept from an earlier call.
    const auto device = test::MakeDevice(kDigitus, kCodecMJPEG, false);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    for (const auto& [rate, step] : steps)
    {
        video.GetSettings().frameRate = rate;
        // The closing `&` keeps a step from matching as the first digit of a longer number.
        EXPECT_THAT(test::ListConfigRequests(video).at(0),
                    testing::HasSubstr("&Video.I0.Framerate=" + std::to_string(step) + "&"))
            << rate;
    }
}

// The size is brought down by the opening and not by the writing of the request: in the table
// above, a stream that is never opened still asks for 1024x768.
TEST(DLinkMpeg4, OpensLargeSizesAt640x480AndKeepsIt)
{
    const auto device = test::MakeDevice(kDcs2121, kCodecMPEG4, false);
    CQVVideoBasic& video = *device->GetVideoList(0)->GetHead();
    video.GetSettings().SetResolution(FindResolutionId("1280x1024"));
    ASSERT_TRUE(test::FluxAccess::Open(video));
    // The text and the id are separate fields and must change together, or the request and the
    // stored size would disagree.
    EXPECT_EQ(video.GetSettings().resolutionText, "640x480");
    EXPECT_EQ(video.GetSettings().resolution, FindResolutionId("640x480"));
    EXPECT_FALSE(video.CarriesAudioIn());
    // Listed again after the opening, the request takes the reduced size from the settings, where
    // it replaced the 1280x1024 set above.
    EXPECT_THAT(test::ListConfigRequests(video).at(0), testing::HasSubstr("&resolution=640x480&framerate="));
    test::FluxAccess::Close(video);
}

} // namespace
