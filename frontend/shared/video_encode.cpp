/*
 * Loads the video module on first need and passes calls on to the function table it exports.
 * Everything public goes through codecs(), which gives the table or the reason there is none. A
 * VideoEncoder gets a backend from the table in open, forwards pictures and samples to it, and
 * drops it in finish; without a backend those calls return false.
 */
#include "frontend/shared/video_encode.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace {

// The module beside the program (the build tree), or where an install puts it
// relative to the program's directory.
const VideoCodecs* codecs(std::string* why) {
    // Kept for the whole run: a failed search is not repeated, and later calls get the same
    // reason.
    static const VideoCodecs* loaded = nullptr;
    static std::string problem;
    static bool tried = false;
    if (!tried) {
        tried = true;
#if ZARVOK_VIDEO_MODULE
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        // readlink adds no terminating zero, so the length comes from n. "/opt/bin/zarvok" is then
        // cut to "/opt/bin/"; if the link cannot be read, the directory stays empty.
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/') + 1);
        problem = "this zarvok cannot load its video module";
        for (const std::string& path : {dir + "zarvok_video.so", dir + ZARVOK_VIDEO_FROM_BINDIR "/zarvok_video.so"}) {
            void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                // A missing file is normal, as there are two places to look; only one that exists
                // but will not load is worth reporting.
                if (access(path.c_str(), F_OK) == 0) problem += std::string(" (") + dlerror() + ")";
                continue;
            }
            using Entry = const VideoCodecs* (*)();
            auto entry = reinterpret_cast<Entry>(dlsym(module, "zarvok_video_codecs"));
            const VideoCodecs* c = entry ? entry() : nullptr;
            // Checked before any function pointer is used, since another version may lay the table
            // out differently.
            if (c && c->version == kVideoCodecsVersion) {
                loaded = c;
                break;
            }
            problem += " (" + path + " is of another build)";
        }
#else
        problem = "this build of zarvok writes no video (built without FFmpeg)";
#endif
    }
    if (!loaded && why) *why = problem;
    return loaded;
}

}  // namespace

bool VideoEncoder::open(const VideoEncodeConfig& config, std::string& error) {
    const VideoCodecs* c = codecs(&error);
    if (!c) return false;
    // Replaces an encoder left from an earlier open without finishing its file.
    backend_.reset(c->make_encoder());
    if (backend_->open(config, error)) return true;
    backend_.reset();
    return false;
}

bool VideoEncoder::add_frame(const uint32_t* pixels, uint64_t t_ns) {
    return backend_ && backend_->add_frame(pixels, t_ns);
}

bool VideoEncoder::add_samples(const int16_t* samples, size_t n) {
    return backend_ && backend_->add_samples(samples, n);
}

bool VideoEncoder::finish(uint64_t end_ns, std::string& error) {
    if (!backend_) {
        error = "no video file open";
        return false;
    }
    const bool ok = backend_->finish(end_ns, error);
    backend_.reset();
    return ok;
}

bool video_join(const std::vector<std::string>& video_parts, const std::string& audio_part, const std::string& path,
                int fps, std::string& error) {
    const VideoCodecs* c = codecs(&error);
    return c && c->join(video_parts, audio_part, path, fps, error);
}

std::string video_format_problem(const std::string& path) {
    std::string why;
    const VideoCodecs* c = codecs(&why);
    return c ? c->format_problem(path) : why;
}

std::string video_formats_help() {
    std::string why;
    if (!codecs(&why)) return "writes none: " + why;
    std::string have, lack;
    for (const char* name : {"WebM (VP9, Opus)", "MP4 (H.264, AAC)"}) {
        // Only the extension counts, so these names are never opened as files.
        const std::string ext = name[0] == 'W' ? "x.webm" : "x.mp4";
        std::string& to = video_format_problem(ext).empty() ? have : lack;
        to += (to.empty() ? "" : ", ") + std::string(name);
    }
    std::string text = "writes " + (have.empty() ? std::string("no format") : have);
    if (!lack.empty()) text += "; not " + lack + " (the installed libavcodec lacks the encoders)";
    return text;
}
