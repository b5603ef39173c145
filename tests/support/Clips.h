// Test video made by ffmpeg and cut into frames, and ffmpeg as the judge of video that we make. Bytes travel in std::string.
// Every function throws when ffmpeg fails, which fails the test with ffmpeg's own words.
#pragma once

#include "support/Child.h"

#include <string>
#include <vector>

namespace test
{

enum class ClipCodec
{
    H264,
    Mpeg4,
    Mjpeg
};

struct ClipOptions
{
    ClipCodec codec = ClipCodec::H264;
    int width = 320;
    int height = 240;
    int frames = 30;
    int rate = 25;
    int keyInterval = 10;
    bool inBandConfig = false;       // key frames repeat the configuration, as many cameras do
    std::string source = "testsrc2"; // a lavfi source without size and rate: "color=c=gray" is a still scene
    std::string filter;              // such as "drawbox=40:40:80:80:red:fill:enable='between(n,10,19)'"
    Arguments encoderOptions;        // come last, so they override the defaults: {"-bf", "2"}
};

struct ClipFrame
{
    std::string bytes; // one access unit (4-byte start codes), one MPEG-4 picture or one JPEG file
    bool key = false;
    int shown = 0; // its place in presentation order, which B pictures make differ from the order of the frames
};

struct Clip
{
    std::string config; // SPS and PPS with their start codes, or the MPEG-4 headers; empty for JPEG
    std::vector<ClipFrame> frames;

    std::string Stream() const; // the configuration and all frames: a file that ffmpeg reads
};

Clip MakeClip(const ClipOptions& options = {});
// A file of access units with start codes, as MakeClip would have made it; it has no times, so `shown` follows the frames.
Clip ReadH264Clip(const std::string& path);
std::string MakeJpeg(int width, int height, const std::string& source = "testsrc2");

// The NAL units of an H.264 byte stream, without their start codes.
std::vector<std::string> SplitNalUnits(std::string_view stream);

// Runs ffmpeg quietly and gives its standard output.
std::string RunFfmpeg(const Arguments& arguments, std::string_view input = {});

// Every picture of a file or stream as packed BGR of the given size. Any decoding error throws.
// `format` is an ffmpeg demuxer ("h264", "m4v", "mjpeg"); empty lets ffmpeg guess.
std::vector<std::string> DecodeWithFfmpeg(std::string_view bytes, int width, int height, const std::string& format = {});

// ffprobe's answer for the first video stream, one line an item: Probe(bytes, "stream=width,height") gives "320,240\n".
std::string Probe(std::string_view bytes, const std::string& entries);

// In decibels, between two packed pictures: 99 when they are equal, 0 when their lengths differ.
double Psnr(std::string_view a, std::string_view b);

} // namespace test
