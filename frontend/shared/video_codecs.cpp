// The video module (zarvok_video.so): FFmpeg behind the table of video_encode.h,
// loaded only by a run that renders a video.
#if ZARVOK_HAVE_FFMPEG
#include "frontend/shared/video_encode.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The encoder names are the ones libavcodec looks up, and FfmpegEncoder::open also compares them
// to choose the encoder's options.
struct Container {
    const char* extension;
    const char* muxer;
    const char* video_encoder;
    const char* audio_encoder;
    const char* label;
};
constexpr Container kContainers[] = {
    {".webm", "webm", "libvpx-vp9", "libopus", "WebM (VP9, Opus)"},
    {".mp4", "mp4", "libx264", "aac", "MP4 (H.264, AAC)"},
};

// Matches the end of the name with case, so "x.MP4" finds nothing, and neither does a bare ".mp4",
// since something must stand before the extension. The result points into kContainers and needs no
// freeing.
const Container* container_for(const std::string& path) {
    for (const Container& c : kContainers) {
        const size_t n = std::strlen(c.extension);
        if (path.size() > n && path.compare(path.size() - n, n, c.extension) == 0) return &c;
    }
    return nullptr;
}



constexpr int kVideoTimeBase = 90000;

std::string av_error(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

std::string format_problem(const std::string& path);

// The state of one output file, from open to finish. Pictures go through send, drain, held and
// release_video to write; sound goes from pending through send_sound, send and drain to write.
// Times stay in the encoder's time base until write converts them.
struct Impl {
    VideoEncodeConfig config;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* video_stream = nullptr;
    AVStream* audio_stream = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    AVPacket* packet = nullptr;
    bool header_written = false;
    bool failed = false;
    std::string error;

    // A picture's packet is held until the next picture's time gives its
    // duration (H.264 hands packets back out of time order).
    std::deque<int64_t> frame_pts;      // pictures sent whose packets are not all out
    std::vector<AVPacket*> held;
    // Starts below zero so that a first picture at time 0 passes the check in add_frame.
    int64_t last_pts = -1;

    std::vector<int16_t> pending;        // samples short of a whole encoder frame
    // Also the time of the next sound frame, as the audio time base is one sample.
    int64_t samples_sent = 0;

    // Has to cope with an Impl at whatever stage open gave up, which works because the FFmpeg free
    // functions accept null. The file is still open here only when finish did not close it, and
    // then it gets no trailer.
    ~Impl() {
        for (AVPacket* p : held) av_packet_free(&p);
        av_packet_free(&packet);
        av_frame_free(&picture);
        av_frame_free(&sound);
        sws_freeContext(sws);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format) {
            if (format->pb) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    // Keeps the first error, since later ones tend to follow from it, and returns false so that
    // callers can return the call itself. Once failed is set, add_frame and add_samples refuse
    // further input.
    bool fail(const std::string& what) {
        if (!failed) error = what;
        failed = true;
        return false;
    }

    // Rounds to the nearest step by adding half a second's worth of nanoseconds before dividing.
    // At 60 fps, 16,666,667 ns gives step 1; on the variable grid it gives 1500. Without the
    // rounding, a time cut just short of its step would fall to the step before.
    int64_t pts_of(uint64_t t_ns) const {
        if (config.fps) return static_cast<int64_t>((t_ns * static_cast<uint64_t>(config.fps) + 500'000'000) / 1'000'000'000);
        return static_cast<int64_t>((t_ns * kVideoTimeBase + 500'000'000) / 1'000'000'000);
    }

    bool write(AVPacket* p, AVCodecContext* from, AVStream* to) {
        // The stream's time base is read at each write because avformat_write_header may replace
        // the one open asked for. This scales the duration too, so release_video must set that
        // first.
        av_packet_rescale_ts(p, from->time_base, to->time_base);
        p->stream_index = to->index;
        // The muxer takes over the packet's contents, on failure as well, and leaves the packet
        // blank. The caller still owns the AVPacket itself and may reuse or free it.
        const int r = av_interleaved_write_frame(format, p);
        if (r < 0) return fail("cannot write " + config.path + ": " + av_error(r));
        return true;
    }

    // Video packets whose duration is known now (end: every one, the last
    // lasting until end_pts).
    bool release_video(bool end, int64_t end_pts) {
        for (size_t i = 0; i < held.size();) {
            AVPacket* p = held[i];
            auto it = std::find(frame_pts.begin(), frame_pts.end(), p->pts);
            int64_t next = -1;
            // The list is in time order, so the entry after this picture's is the moment it ends.
            // With pictures at 0 and 3000, packet 0 gets duration 3000, and packet 3000 waits for
            // the next picture or the end.
            if (it != frame_pts.end() && it + 1 != frame_pts.end()) next = *(it + 1);
            // At least one step long, even if the end time is not after the last picture.
            if (next < 0 && end) next = std::max(end_pts, p->pts + 1);
            if (next < 0) {
                ++i;
                continue;
            }
            p->duration = next - p->pts;
            if (it != frame_pts.end()) frame_pts.erase(it);
            // The following packet moves into this place, so i stays as it is.
            held.erase(held.begin() + static_cast<long>(i));
            const bool ok = write(p, video, video_stream);
            av_packet_free(&p);
            if (!ok) return false;
        }
        return true;
    }

    // Takes packets until the encoder wants more input (EAGAIN) or has been flushed (EOF).
    // Emptying it after each send means the next avcodec_send_frame is not turned away for waiting
    // output.
    bool drain(AVCodecContext* codec) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return fail("encoding failed: " + av_error(r));
            if (codec == video) {
                // A clone, because packet is filled again on the next turn while this one waits in
                // held for its duration. Sound needs no such wait and goes straight to the muxer.
                held.push_back(av_packet_clone(packet));
                av_packet_unref(packet);
            } else if (!write(packet, audio, audio_stream)) {
                return false;
            }
        }
    }

    // A null frame starts the flush: drain then collects what the encoder still holds, and the
    // encoder takes no more frames afterwards.
    bool send(AVCodecContext* codec, AVFrame* frame) {
        const int r = avcodec_send_frame(codec, frame);
        if (r < 0) return fail("encoding failed: " + av_error(r));
        return drain(codec);
    }

    bool send_sound(const int16_t* s, int n) {
        // The encoder may still hold a reference to the buffer of the previous frame; this gives
        // the frame a fresh one in that case, so that sound already sent is not overwritten.
        if (av_frame_make_writable(sound) < 0) return fail("out of memory");
        sound->nb_samples = n;
        if (audio->sample_fmt == AV_SAMPLE_FMT_S16) {
            std::memcpy(sound->data[0], s, static_cast<size_t>(n) * sizeof(int16_t));
        } else {  // planar float, one plane
            auto* f = reinterpret_cast<float*>(sound->data[0]);
            // Full scale maps to -1.0 up to just under 1.0: -32768 gives -1.0 and 16384 gives 0.5.
            for (int i = 0; i < n; ++i) f[i] = static_cast<float>(s[i]) / 32768.0f;
        }
        sound->pts = samples_sent;
        samples_sent += n;
        return send(audio, sound);
    }
};

// impl_ is set only between a successful open and finish, so the other calls test it first.
// Pictures and samples may arrive in turns; drain hands on whatever each send yields.
class FfmpegEncoder final : public VideoEncoderBackend {
public:
    bool open(const VideoEncodeConfig& config, std::string& error) override;
    bool add_frame(const uint32_t* pixels, uint64_t t_ns) override;
    bool add_samples(const int16_t* samples, size_t n) override;
    bool finish(uint64_t end_ns, std::string& error) override;

private:
    std::unique_ptr<Impl> impl_;
};


bool FfmpegEncoder::open(const VideoEncodeConfig& config, std::string& error) {
    // Must come first: it makes sure that container_for below does not return null and that both
    // encoders can be found by name.
    if (const std::string why = format_problem(config.codecs_of.empty() ? config.path : config.codecs_of);
        !why.empty()) {
        error = why;
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);  // the libraries' notes are not the program's
    const Container& c = *container_for(config.codecs_of.empty() ? config.path : config.codecs_of);
    // A part is Matroska whatever its own name ends in; codecs_of only picks the encoders.
    const char* muxer = config.codecs_of.empty() ? c.muxer : "matroska";
    impl_ = std::make_unique<Impl>();
    Impl& m = *impl_;
    m.config = config;
    // Destroys the Impl, so m is dead after a call and each use returns at once.
    auto bad = [&](const std::string& what, int code) {
        error = what + (code ? ": " + av_error(code) : std::string());
        impl_.reset();
        return false;
    };
    int r = avformat_alloc_output_context2(&m.format, nullptr, muxer, config.path.c_str());
    if (r < 0) return bad("cannot start " + config.path, r);
    // Such containers keep the codec's setup data in the file header instead of in the packets.
    // The encoders have to know this before avcodec_open2, which produces that data.
    const bool global_header = m.format->oformat->flags & AVFMT_GLOBALHEADER;
    m.packet = av_packet_alloc();
    if (!m.packet) return bad("out of memory", 0);

    if (config.video) {
        const AVCodec* vcodec = avcodec_find_encoder_by_name(c.video_encoder);
        AVCodecContext* v = m.video = avcodec_alloc_context3(vcodec);
        if (!v) return bad("out of memory", 0);
        v->width = config.width;
        v->height = config.height;
        v->pix_fmt = AV_PIX_FMT_YUV420P;
        // With a fixed rate one step is one picture, matching what pts_of counts.
        v->time_base = config.fps ? AVRational{1, config.fps} : AVRational{1, kVideoTimeBase};
        if (config.fps) v->framerate = AVRational{config.fps, 1};
        v->sample_aspect_ratio = AVRational{1, 1};
        // Labels the picture as BT.601 in limited range, which is what swscale produces by
        // default. Other tags would make players show shifted colours.
        v->colorspace = AVCOL_SPC_SMPTE170M;
        v->color_primaries = AVCOL_PRI_SMPTE170M;
        v->color_trc = AVCOL_TRC_SMPTE170M;
        v->color_range = AVCOL_RANGE_MPEG;
        v->gop_size = 180;
        // One thread: a split render runs one encoder to a core, and libvpx's
        // real-time mode gains little from more.
        v->thread_count = 1;
        if (global_header) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (std::strcmp(c.video_encoder, "libvpx-vp9") == 0) {
            // Constant quality, encoded as fast as libvpx goes: the picture is
            // flat colours and the clip must render well ahead of real time.
            v->bit_rate = 0;
            av_opt_set(v->priv_data, "deadline", "realtime", 0);
            av_opt_set_int(v->priv_data, "cpu-used", 8, 0);
            av_opt_set_int(v->priv_data, "crf", 20, 0);
            av_opt_set_int(v->priv_data, "lag-in-frames", 0, 0);
        } else {
            av_opt_set(v->priv_data, "preset", "veryfast", 0);
            av_opt_set_int(v->priv_data, "crf", 18, 0);
            // No reordering: the parts of a split render join on their times alone.
            v->max_b_frames = 0;
        }
        r = avcodec_open2(v, vcodec, nullptr);
        if (r < 0) return bad(std::string("cannot start the ") + c.video_encoder + " encoder", r);
        m.video_stream = avformat_new_stream(m.format, nullptr);
        if (!m.video_stream) return bad("out of memory", 0);
        // After avcodec_open2, since the setup data for the file header exists only from then on.
        avcodec_parameters_from_context(m.video_stream->codecpar, v);
        m.video_stream->time_base = v->time_base;
        if (config.fps) m.video_stream->avg_frame_rate = v->framerate;
        // A 0xFFRRGGBB pixel lies in memory as B, G, R, A on a little-endian machine, hence BGRA.
        // Source and target sizes are equal, so only the colour format changes.
        m.sws = sws_getContext(config.width, config.height, AV_PIX_FMT_BGRA, config.width, config.height,
                               AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        m.picture = av_frame_alloc();
        if (!m.sws || !m.picture) return bad("out of memory", 0);
        m.picture->format = v->pix_fmt;
        m.picture->width = v->width;
        m.picture->height = v->height;
        if ((r = av_frame_get_buffer(m.picture, 0)) < 0) return bad("out of memory", r);
    }

    if (config.audio) {
        const AVCodec* acodec = avcodec_find_encoder_by_name(c.audio_encoder);
        AVCodecContext* a = m.audio = avcodec_alloc_context3(acodec);
        if (!a) return bad("out of memory", 0);
        a->sample_rate = static_cast<int>(config.sample_rate_hz);
        av_channel_layout_default(&a->ch_layout, 1);
        a->sample_fmt = AV_SAMPLE_FMT_NONE;
        // Takes 16-bit samples if the encoder offers them, wherever they stand in its list, and
        // planar float otherwise. These are the two layouts send_sound can fill, so an encoder
        // with neither is refused.
        for (const AVSampleFormat* f = acodec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
            if (*f == AV_SAMPLE_FMT_S16 || (*f == AV_SAMPLE_FMT_FLTP && a->sample_fmt == AV_SAMPLE_FMT_NONE))
                a->sample_fmt = *f;
        if (a->sample_fmt == AV_SAMPLE_FMT_NONE)
            return bad(std::string(c.audio_encoder) + " takes no usable samples", 0);
        a->bit_rate = std::strcmp(c.audio_encoder, "aac") == 0 ? 128000 : 96000;
        a->time_base = AVRational{1, a->sample_rate};
        if (global_header) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        r = avcodec_open2(a, acodec, nullptr);
        if (r < 0) return bad(std::string("cannot start the ") + c.audio_encoder + " encoder", r);
        m.audio_stream = avformat_new_stream(m.format, nullptr);
        if (!m.audio_stream) return bad("out of memory", 0);
        avcodec_parameters_from_context(m.audio_stream->codecpar, a);
        m.audio_stream->time_base = a->time_base;
        m.sound = av_frame_alloc();
        if (!m.sound) return bad("out of memory", 0);
        m.sound->format = a->sample_fmt;
        m.sound->sample_rate = a->sample_rate;
        av_channel_layout_copy(&m.sound->ch_layout, &a->ch_layout);
        // A frame_size of 0 means the encoder accepts frames of differing length, and 1024 is then
        // used. The value is known only after avcodec_open2, and add_samples and finish cut the
        // sound by it.
        m.sound->nb_samples = a->frame_size > 0 ? a->frame_size : 1024;
        if ((r = av_frame_get_buffer(m.sound, 0)) < 0) return bad("out of memory", r);
    }

    // Left until the encoders have started, so a failure there neither creates the file nor
    // empties an existing one.
    if ((r = avio_open(&m.format->pb, config.path.c_str(), AVIO_FLAG_WRITE)) < 0)
        return bad("cannot create " + config.path, r);
    if ((r = avformat_write_header(m.format, nullptr)) < 0) return bad("cannot write " + config.path, r);
    m.header_written = true;
    return true;
}

bool FfmpegEncoder::add_frame(const uint32_t* pixels, uint64_t t_ns) {
    if (!impl_ || impl_->failed) return false;
    Impl& m = *impl_;
    // A sound-only part accepts pictures and drops them, so the caller can feed both kinds
    // regardless; add_samples does the same for a picture-only part.
    if (!m.video) return true;
    const int64_t pts = m.pts_of(t_ns);
    // At 60 fps a picture at 8 ms still rounds to step 0 and is dropped if one at 0 was sent.
    // Times must rise strictly for the encoder and for the durations.
    if (pts <= m.last_pts) return true;  // two pictures on one step of the grid: the first stands
    if (av_frame_make_writable(m.picture) < 0) return m.fail("out of memory");
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(pixels)};
    const int stride[1] = {m.config.width * 4};
    sws_scale(m.sws, src, stride, 0, m.config.height, m.picture->data, m.picture->linesize);
    m.picture->pts = pts;
    m.last_pts = pts;
    // Entered before release_video runs, because this time is what ends the picture before it.
    m.frame_pts.push_back(pts);
    return m.send(m.video, m.picture) && m.release_video(false, 0);
}

bool FfmpegEncoder::add_samples(const int16_t* samples, size_t n) {
    if (!impl_ || impl_->failed) return false;
    Impl& m = *impl_;
    if (!m.audio) return true;
    const size_t frame = static_cast<size_t>(m.sound->nb_samples);
    m.pending.insert(m.pending.end(), samples, samples + n);
    size_t at = 0;
    // With frames of 960 samples, 100 left over and 2000 new ones make two frames and leave 180
    // for the next call. The used samples are erased once after the loop, not frame by frame.
    for (; m.pending.size() - at >= frame; at += frame)
        if (!m.send_sound(m.pending.data() + at, static_cast<int>(frame))) return false;
    m.pending.erase(m.pending.begin(), m.pending.begin() + static_cast<long>(at));
    return true;
}

// Each encoder is flushed before the trailer, and the video flush comes before the final
// release_video so that late packets get a duration too. After a failure the encoding steps are
// skipped, but the file is still closed. impl_ is gone afterwards, so a second call reports that
// no file is open.
bool FfmpegEncoder::finish(uint64_t end_ns, std::string& error) {
    if (!impl_) {
        error = "no video file open";
        return false;
    }
    Impl& m = *impl_;
    if (!m.failed && m.audio && !m.pending.empty()) {
        // The last piece of sound, filled out with its own last level.
        std::vector<int16_t> last(static_cast<size_t>(m.sound->nb_samples), m.pending.back());
        std::copy(m.pending.begin(), m.pending.end(), last.begin());
        m.send_sound(last.data(), m.sound->nb_samples);
        m.pending.clear();
    }
    if (!m.failed && m.video) m.send(m.video, nullptr);
    if (!m.failed && m.video) m.release_video(true, m.pts_of(end_ns));
    if (!m.failed && m.audio) m.send(m.audio, nullptr);
    if (m.header_written) {
        const int r = av_write_trailer(m.format);
        if (r < 0) m.fail("cannot write " + m.config.path + ": " + av_error(r));
    }
    if (m.format->pb) {
        // Closing writes out what is still buffered, so a full disk may show up only here.
        const int r = avio_closep(&m.format->pb);
        if (r < 0) m.fail("cannot write " + m.config.path + ": " + av_error(r));
    }
    const bool ok = !m.failed;
    if (!ok) error = m.error;
    impl_.reset();
    return ok;
}



// One input file of a join, read a packet at a time.
struct JoinInput {
    AVFormatContext* ctx = nullptr;
    ~JoinInput() { avformat_close_input(&ctx); }
    // Closes the previous file first, so one object can step through the parts. Exactly one stream
    // is required because stream() takes the first and join does not look at the packets' stream
    // index.
    bool open(const std::string& path, std::string& error) {
        avformat_close_input(&ctx);
        int r = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);
        if (r >= 0) r = avformat_find_stream_info(ctx, nullptr);
        if (r < 0 || ctx->nb_streams != 1) {
            error = "cannot read the part " + path + (r < 0 ? ": " + av_error(r) : std::string());
            return false;
        }
        return true;
    }
    AVStream* stream() const { return ctx->streams[0]; }
};


// Copies packets without decoding them. Times are not shifted from part to part, so each part must
// already carry its place on the common time line.
bool join(const std::vector<std::string>& video_parts, const std::string& audio_part, const std::string& path,
          int fps, std::string& error) {
    const Container* c = container_for(path);
    if (!c || video_parts.empty()) {
        error = "nothing to join into " + path;
        return false;
    }
    av_log_set_level(AV_LOG_ERROR);
    JoinInput video, audio;
    size_t part = 0;
    if (!video.open(video_parts[0], error) || !audio.open(audio_part, error)) return false;
    AVFormatContext* out = nullptr;
    int r = avformat_alloc_output_context2(&out, nullptr, c->muxer, path.c_str());
    if (r < 0) {
        error = "cannot start " + path + ": " + av_error(r);
        return false;
    }
    AVStream* streams[2] = {avformat_new_stream(out, nullptr), avformat_new_stream(out, nullptr)};
    AVStream* from[2] = {video.stream(), audio.stream()};
    for (int i = 0; i < 2 && streams[i]; ++i) {
        avcodec_parameters_copy(streams[i]->codecpar, from[i]->codecpar);
        // Codec tags belong to a container; zero lets the new muxer choose its own instead of
        // rejecting the one from Matroska.
        streams[i]->codecpar->codec_tag = 0;
        streams[i]->time_base = from[i]->time_base;
    }
    if (fps && streams[0]) {
        streams[0]->time_base = AVRational{1, fps};
        streams[0]->avg_frame_rate = AVRational{fps, 1};
    }
    AVPacket* packets[2] = {av_packet_alloc(), av_packet_alloc()};
    bool have[2] = {false, false};
    auto fail = [&](const std::string& what, int code) {
        if (error.empty()) error = what + (code < 0 ? ": " + av_error(code) : std::string());
        return false;
    };
    // The next packet of the video parts, one part after the other, or of the sound.
    auto next = [&](int i) -> bool {
        for (;;) {
            // Looked up on each turn, since opening the next part replaces the context and its
            // stream.
            JoinInput& in = i == 0 ? video : audio;
            const int got = av_read_frame(in.ctx, packets[i]);
            if (got >= 0) {
                AVRational tb = in.stream()->time_base;
                if (i == 0 && fps) {  // the parts' milliseconds back on the grid they came from
                    // At 60 fps picture 1 is stored as 17 ms, and 17 x 60 / 1000 = 1.02 rounds
                    // back to step 1. Without this the constant rate would jitter by the rounding.
                    av_packet_rescale_ts(packets[i], tb, AVRational{1, fps});
                    tb = AVRational{1, fps};
                }
                av_packet_rescale_ts(packets[i], tb, streams[i]->time_base);
                packets[i]->stream_index = i;
                return true;
            }
            if (got != AVERROR_EOF) return fail("cannot read a part of " + path, got);
            if (i == 1 || ++part >= video_parts.size()) return true;
            if (!video.open(video_parts[part], error)) return false;
        }
    };
    bool ok = streams[0] && streams[1] && packets[0] && packets[1];
    if (!ok) fail("out of memory", 0);
    if (ok && (r = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) ok = fail("cannot create " + path, r);
    if (ok && (r = avformat_write_header(out, nullptr)) < 0) ok = fail("cannot write " + path, r);
    const bool header = ok;
    for (int i = 0; i < 2 && ok; ++i) {
        // Text left by the caller would otherwise count as a failure in the test of error.empty()
        // below.
        error.clear();
        ok = next(i) && error.empty();
        have[i] = ok && packets[i]->data;
    }
    while (ok && (have[0] || have[1])) {
        // Interleaved by time, as the muxer wants them.
        const int i = !have[1] ? 0
                      : !have[0] ? 1
                      : av_compare_ts(packets[0]->dts, streams[0]->time_base, packets[1]->dts, streams[1]->time_base) <= 0
                          ? 0
                          : 1;
        if ((r = av_interleaved_write_frame(out, packets[i])) < 0) {
            ok = fail("cannot write " + path, r);
            break;
        }
        ok = next(i) && error.empty();
        have[i] = ok && packets[i]->data;
    }
    // The trailer is tried even after a failed write, but ok keeps its later error from replacing
    // the first.
    if (header && (r = av_write_trailer(out)) < 0 && ok) ok = fail("cannot write " + path, r);
    if (out->pb && (r = avio_closep(&out->pb)) < 0 && ok) ok = fail("cannot write " + path, r);
    avformat_free_context(out);
    av_packet_free(&packets[0]);
    av_packet_free(&packets[1]);
    return ok;
}

std::string format_problem(const std::string& path) {
    const Container* c = container_for(path);
    if (!c) return "cannot tell the video format of '" + path + "' (the name ends in .webm or .mp4)";
    // Both encoders are required, even for a part that will hold just one stream.
    for (const char* name : {c->video_encoder, c->audio_encoder})
        if (!avcodec_find_encoder_by_name(name))
            return std::string(c->label) + " needs the " + name + " encoder, which this libavcodec lacks";
    return "";
}

// The caller owns the encoder; VideoEncoder keeps it in a unique_ptr.
VideoEncoderBackend* make_encoder() { return new FfmpegEncoder; }

// Filled by position, so the order must follow VideoCodecs.
const VideoCodecs kCodecs = {kVideoCodecsVersion, make_encoder, format_problem, join};

}  // namespace

// C linkage keeps the name unmangled, as the loader asks dlsym for exactly this string.
extern "C" const VideoCodecs* zarvok_video_codecs() { return &kCodecs; }

#endif
