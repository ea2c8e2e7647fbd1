// A video file with sound, from pictures with their times and 16-bit mono
// samples: WebM (VP9 and Opus) or MP4 (H.264 and AAC), through FFmpeg's
// libraries in the video module, loaded on first use. Without the module
// (built without FFmpeg) it opens nothing and says why.
//
//   add_frame(0xFFRRGGBB pixels, t_ns) ──> swscale to YUV 4:2:0 ──> encoder ─┐
//   add_samples(48 kHz mono)            ──> whole encoder frames ──> encoder ─┼─> muxer
//   finish(end_ns): the last picture lasts until end_ns, the sound is flushed ┘
//
// Variable frame rate: a picture's time is its own, on a 1/90000 s grid (the
// WebM muxer keeps milliseconds). With a frame rate set, t_ns must fall on
// that rate's grid, and the stream is constant-rate.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct VideoEncodeConfig {
    std::string path;          // .webm or .mp4 (the container follows the name)
    int width = 960, height = 720;
    int fps = 0;               // 0: variable frame rate
    uint32_t sample_rate_hz = 48000;
    // A part of a split render: Matroska with the codecs the name `codecs_of`
    // asks for, and only one of the two streams.
    std::string codecs_of;     // "": as path asks
    bool video = true, audio = true;
};

// What the video module (zarvok_video.so, FFmpeg's libraries behind it)
// gives: loaded only by a run that renders, so no other run maps FFmpeg.
class VideoEncoderBackend {
public:
    virtual ~VideoEncoderBackend() = default;
    virtual bool open(const VideoEncodeConfig& config, std::string& error) = 0;
    virtual bool add_frame(const uint32_t* pixels, uint64_t t_ns) = 0;
    virtual bool add_samples(const int16_t* samples, size_t n) = 0;
    virtual bool finish(uint64_t end_ns, std::string& error) = 0;
};
constexpr int kVideoCodecsVersion = 1;
struct VideoCodecs {
    int version;
    VideoEncoderBackend* (*make_encoder)();
    std::string (*format_problem)(const std::string& path);
    bool (*join)(const std::vector<std::string>& video_parts, const std::string& audio_part, const std::string& path,
                 int fps, std::string& error);
};
extern "C" const VideoCodecs* zarvok_video_codecs();

class VideoEncoder {
public:
    // False with error set when the file or its encoders cannot be had.
    bool open(const VideoEncodeConfig& config, std::string& error);
    // width x height pixels, rows packed; t_ns from the start, increasing.
    bool add_frame(const uint32_t* pixels, uint64_t t_ns);
    bool add_samples(const int16_t* samples, size_t n);
    // Ends both streams at end_ns and writes the file's index. False with
    // error set when any write failed; the file is then incomplete.
    bool finish(uint64_t end_ns, std::string& error);

private:
    std::unique_ptr<VideoEncoderBackend> backend_;
};

// The parts of a split render joined into one file: the video parts' pictures
// in order, then the sound of the audio part, stream copied (fps: the parts'
// constant rate, 0 for a variable one). False with error set on failure.
bool video_join(const std::vector<std::string>& video_parts, const std::string& audio_part, const std::string& path,
                int fps, std::string& error);

// Whether a file name asks for a container this build can write: "" when
// it can, else why not (no FFmpeg, no such encoder in the installed
// libavcodec, an unknown extension).
std::string video_format_problem(const std::string& path);
// One line for --help: the containers this build writes.
std::string video_formats_help();
