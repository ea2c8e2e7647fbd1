// A libretro front end of the smallest kind, for the test of the core: it
// loads zarvok_libretro.so with dlopen, answers its environment calls, runs
// it with scripted pad and keyboard input, and checks what comes out against
// the headless program given the same input as a script:
// - every run hands a frame (or a dupe) and the run's 800 samples;
// - the pictures at the script's dump ticks are the headless dumps';
// - the sound is the headless run's WAV, sample for sample;
// - the game's own end (Back + Start, as Esc) asks the front end to close it.
//
//   retro_host CORE ZARVOK WORKDIR
//
// Input polled in a run goes into the PC at the next tick boundary, so a
// press scripted for tick T is given in the first run that starts in tick T-1.
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontend/libretro/libretro_api.h"
#include "frontend/shared/capture.h"
#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"
#include "platform/host_file.h"
#include "platform/machine.h"

namespace fs = std::filesystem;

namespace {

int g_failures = 0;
void check(bool ok, const char* format, ...) __attribute__((format(printf, 2, 3)));
void check(bool ok, const char* format, ...) {
    if (ok) return;
    ++g_failures;
    va_list args;
    va_start(args, format);
    std::fputs("FAIL: ", stdout);
    std::vprintf(format, args);
    std::fputs("\n", stdout);
    va_end(args);
}

// One scripted input: at tick, a pad button (pad) or a keyboard key (the
// callback's code) goes down or up; the headless script says the same.
struct Step {
    uint32_t tick;
    int pad;            // lr::JoypadId, or -1
    unsigned keycode;   // lr::Key, or 0
    bool down;
    const char* headless;  // the line without its tick ("" when the pad's press says nothing itself)
};

constexpr int kNoPad = -1;
// Title, a game: a pause and its end with Start, fire held, steering, a game over (F10), the congratulations
// (a hall of fame whose last place any score beats), a name typed through the
// keyboard and confirmed with Start (Enter in the BIOS's hands), the hall of
// fame scrolled to it and left (Start: Enter), then Back + Start at the title (Esc).
const Step kSteps[] = {
    {5, lr::kJoyStart, 0, true, "down Enter"},
    {6, lr::kJoyStart, 0, false, "up Enter"},
    {12, lr::kJoyStart, 0, true, "down P"},  // in play, the game's handler in: a pause
    {13, lr::kJoyStart, 0, false, "up P"},
    {16, lr::kJoyStart, 0, true, "down Enter"},  // the pause reads the BIOS: Enter resumes
    {17, lr::kJoyStart, 0, false, "up Enter"},
    {20, lr::kJoyB, 0, true, "down Space"},
    {24, lr::kJoyRight, 0, true, "down Right"},
    {28, lr::kJoyB, 0, false, "up Space"},
    {30, lr::kJoyRight, 0, false, "up Right"},
    {32, lr::kJoyUp, 0, true, "down Up"},
    {34, lr::kJoyUp, 0, false, "up Up"},
    {35, kNoPad, lr::kKeyF1 + 9, true, "down F10"},
    {38, kNoPad, lr::kKeyF1 + 9, false, "up F10"},
    {80, lr::kJoyB, 0, true, "down Space"},
    {81, lr::kJoyB, 0, false, "up Space"},
    {100, kNoPad, lr::kKeyLShift, true, "down LShift"},
    {101, kNoPad, 'a', true, "down A"},
    {102, kNoPad, 'a', false, "up A"},
    {103, kNoPad, lr::kKeyLShift, false, "up LShift"},
    {104, kNoPad, 'c', true, "down C"},
    {105, kNoPad, 'c', false, "up C"},
    {106, kNoPad, 'e', true, "down E"},
    {107, kNoPad, 'e', false, "up E"},
    {140, lr::kJoyStart, 0, true, "down Enter"},
    {141, lr::kJoyStart, 0, false, "up Enter"},
    {170, kNoPad, lr::kKeyEnd, true, "down End"},
    {171, kNoPad, lr::kKeyEnd, false, "up End"},
    {200, lr::kJoyStart, 0, true, "down Enter"},
    {201, lr::kJoyStart, 0, false, "up Enter"},
    {228, lr::kJoySelect, 0, true, ""},
    {230, lr::kJoyStart, 0, true, "down Esc"},
    {231, lr::kJoyStart, 0, false, "up Esc"},
    {232, lr::kJoySelect, 0, false, ""},
};
// Where the pictures are compared: the pause, play, the game over, the congratulations,
// the name typed, the hall of fame at the new entry, the title again.
const uint32_t kDumpTicks[] = {15, 26, 33, 50, 95, 120, 185, 215};
constexpr uint32_t kTicks = 300;

struct Host {
    std::string save_dir, system_dir;
    bool no_game = false, xrgb = false, shutdown = false, keyboard_set = false;
    unsigned options_version = 2;
    std::map<std::string, std::string> option_defaults;
    std::map<std::string, std::string> options = {{"zarvok_clock", "fixed"}};
    lr::KeyboardEvent keyboard = nullptr;
    int descriptors = 0;
    bool pad[16] = {};
    // What the run handed.
    int frames = 0, dupes = 0;
    unsigned w = 0, h = 0;
    std::vector<uint32_t> shown;  // the last real frame
    std::vector<int16_t> samples;  // left channel
    bool stereo_same = true;
};
Host g;

bool environment(unsigned cmd, void* data) {
    switch (cmd) {
        case lr::kEnvSetSupportNoGame: g.no_game = *static_cast<const bool*>(data); return true;
        case lr::kEnvGetCoreOptionsVersion: *static_cast<unsigned*>(data) = g.options_version; return true;
        case lr::kEnvSetCoreOptionsV2: {
            const auto* v2 = static_cast<const lr::CoreOptionsV2*>(data);
            for (const lr::CoreOptionV2Definition* d = v2->definitions; d->key; ++d) g.option_defaults[d->key] = d->default_value;
            return true;
        }
        case lr::kEnvSetVariables:
            for (const lr::Variable* v = static_cast<const lr::Variable*>(data); v->key; ++v) {
                const char* first = std::strchr(v->value, ';');
                std::string values = first ? first + 2 : "";
                g.option_defaults[v->key] = values.substr(0, values.find('|'));
            }
            return true;
        case lr::kEnvGetVariable: {
            auto* v = static_cast<lr::Variable*>(data);
            auto it = g.options.find(v->key);
            if (it == g.options.end()) return false;
            v->value = it->second.c_str();
            return true;
        }
        case lr::kEnvGetVariableUpdate: *static_cast<bool*>(data) = false; return true;
        case lr::kEnvGetCanDupe: *static_cast<bool*>(data) = true; return true;
        case lr::kEnvGetSaveDirectory: *static_cast<const char**>(data) = g.save_dir.c_str(); return true;
        case lr::kEnvGetSystemDirectory: *static_cast<const char**>(data) = g.system_dir.c_str(); return true;
        case lr::kEnvSetPixelFormat: g.xrgb = *static_cast<const lr::PixelFormat*>(data) == lr::kPixelXRGB8888; return true;
        case lr::kEnvSetKeyboardCallback:
            g.keyboard = static_cast<const lr::KeyboardCallback*>(data)->callback;
            g.keyboard_set = true;
            return true;
        case lr::kEnvSetInputDescriptors:
            g.descriptors = 0;
            for (const lr::InputDescriptor* d = static_cast<const lr::InputDescriptor*>(data); d->description; ++d) ++g.descriptors;
            return true;
        case lr::kEnvShutdown: g.shutdown = true; return true;
        default: return false;
    }
}

void video(const void* data, unsigned w, unsigned h, size_t pitch) {
    if (!data) {
        ++g.dupes;
        return;
    }
    ++g.frames;
    g.w = w;
    g.h = h;
    g.shown.resize(size_t(w) * h);
    for (unsigned y = 0; y < h; ++y)
        std::memcpy(&g.shown[size_t(y) * w], static_cast<const uint8_t*>(data) + y * pitch, size_t(w) * 4);
}

size_t audio_batch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < frames; ++i) {
        g.samples.push_back(data[2 * i]);
        g.stereo_same &= data[2 * i] == data[2 * i + 1];
    }
    return frames;
}
void audio_sample(int16_t, int16_t) { check(false, "the core sent a single sample, not a batch"); }
void input_poll() {}
int16_t input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    return port == 0 && device == lr::kDeviceJoypad && id < 16 && g.pad[id];
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A headless dump of a graphics screen as the picture the monitor shows.
bool dump_picture(const std::string& dump, ScreenPicture& out) {
    if (dump.size() != kDumpBytes) return false;
    const auto* d = reinterpret_cast<const uint8_t*>(dump.data());
    if (d[kDumpModeAt] != 0x13) return false;
    screen_picture_graphics(d + kDumpFrameBufferAt, d + kDumpDacAt, out);
    return true;
}

// A hall of fame in the older plain form: 99 places far above this run's
// score and a last one any score beats, 39 games played (as
// tests/scenarios/hisc_name_entry.sh writes it).
std::string seeded_hall_of_fame() {
    std::string out("PXVHISC\x1a", 8);
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    for (int i = 0; i < 100; ++i) {
        put(static_cast<uint32_t>(i < 99 ? 5000000 - 1000 * i : -1), 4);
        put(static_cast<uint32_t>(kFixedStartTimeS), 4);
        put(static_cast<uint32_t>(i + 1), 2);
        std::string name = i < 99 ? "Far above" : "Bottom";
        name.resize(31, '\0');
        std::string extra = "[bombs:0]";
        extra.resize(51, '\0');
        out += name + extra;
    }
    put(39, 4);
    put(39, 4);
    return out;
}

template <typename F>
F symbol(void* lib, const char* name) {
    void* p = dlsym(lib, name);
    if (!p) {
        std::printf("FAIL: the core has no %s\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(p);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: retro_host CORE ZARVOK WORKDIR\n");
        return 2;
    }
    const fs::path work = fs::absolute(argv[3]);
    fs::remove_all(work);
    for (const char* d : {"save", "system", "headless", "frames"}) fs::create_directories(work / d);
    g.save_dir = (work / "save").string();
    g.system_dir = (work / "system").string();

    // The headless run of the same input, from the same hall of fame.
    for (const char* d : {"save", "headless"}) std::ofstream(work / d / "zvkhis.dat", std::ios::binary) << seeded_hall_of_fame();
    {
        std::multimap<uint32_t, std::string> lines;  // in tick order, each tick's in the order given
        for (const Step& s : kSteps)
            if (*s.headless) lines.emplace(s.tick, s.headless);
        for (uint32_t t : kDumpTicks) lines.emplace(t, "dump d" + std::to_string(t) + ".dump");
        std::ofstream script(work / "script.txt");
        for (const auto& [tick, line] : lines) script << tick << " " << line << "\n";
    }
    const std::string command = "cd '" + (work / "headless").string() + "' && env -i '" + argv[2] +
                                "' --headless --data-dir . --script ../script.txt --wav sound.wav --ticks " +
                                std::to_string(kTicks) + " > out.txt 2>&1";
    if (std::system(command.c_str()) != 0) {
        std::printf("FAIL: the headless run: %s\n", read_file(work / "headless" / "out.txt").c_str());
        return 1;
    }

    // The core's clock is the fixed one of the headless runs: its tick starts.
    MachineConfig clock;
    clock.start_time_s = kFixedStartTimeS;
    clock.grants.process_signals = false;  // this host's own copy of the PC writes its PNGs
    machine_start(clock);
    auto tick_of = [](uint64_t ns) {
        uint32_t t = 0;
        while (machine_tick_start_ns(t + 1) <= ns) ++t;
        return t;
    };
    auto run_start_ns = [](uint64_t run) { return run * 1'000'000'000ull / 60; };

    // The process's signals are the front end's: the core leaves them as they were.
    struct sigaction xfsz_before {};
    sigaction(SIGXFSZ, nullptr, &xfsz_before);
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::printf("FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    symbol<void (*)(lr::EnvironmentFn)>(lib, "retro_set_environment")(environment);
    symbol<void (*)(lr::VideoRefreshFn)>(lib, "retro_set_video_refresh")(video);
    symbol<void (*)(lr::AudioSampleFn)>(lib, "retro_set_audio_sample")(audio_sample);
    symbol<void (*)(lr::AudioSampleBatchFn)>(lib, "retro_set_audio_sample_batch")(audio_batch);
    symbol<void (*)(lr::InputPollFn)>(lib, "retro_set_input_poll")(input_poll);
    symbol<void (*)(lr::InputStateFn)>(lib, "retro_set_input_state")(input_state);
    symbol<void (*)()>(lib, "retro_init")();
    check(symbol<unsigned (*)()>(lib, "retro_api_version")() == lr::kApiVersion, "API version");
    lr::SystemInfo info{};
    symbol<void (*)(lr::SystemInfo*)>(lib, "retro_get_system_info")(&info);
    check(std::strcmp(info.library_name, "Zarvok") == 0 && std::strcmp(info.library_version, ZARVOK_VERSION) == 0 &&
              std::strcmp(info.valid_extensions, "") == 0 && !info.need_fullpath,
          "system info: %s %s '%s'", info.library_name, info.library_version, info.valid_extensions);
    check(g.no_game, "no SET_SUPPORT_NO_GAME");
    check(g.option_defaults.size() == 3 && g.option_defaults["zarvok_sound"] == "on" &&
              g.option_defaults["zarvok_pad_layout"] == "standard" && g.option_defaults["zarvok_clock"] == "host",
          "core options v2: %zu", g.option_defaults.size());
    if (!symbol<bool (*)(const lr::GameInfo*)>(lib, "retro_load_game")(nullptr)) {
        std::printf("FAIL: retro_load_game(NULL)\n");
        return 1;
    }
    check(g.xrgb, "pixel format not XRGB8888");
    check(g.keyboard_set && g.keyboard, "no keyboard callback");
    check(g.descriptors >= 10, "%d input descriptors", g.descriptors);
    lr::SystemAvInfo av{};
    symbol<void (*)(lr::SystemAvInfo*)>(lib, "retro_get_system_av_info")(&av);
    check(av.geometry.base_width == 320 && av.geometry.base_height == 200 && av.geometry.max_width == 720 &&
              av.geometry.max_height == 400 && std::fabs(av.geometry.aspect_ratio - 4.0f / 3.0f) < 1e-6 &&
              av.timing.fps == 60.0 && av.timing.sample_rate == 48000.0,
          "av info");
    check(symbol<size_t (*)()>(lib, "retro_serialize_size")() == 0, "serialize size");
    auto run = symbol<void (*)()>(lib, "retro_run");

    // Every run: its input, then a frame or a dupe and its samples. A dump is
    // taken at its tick's first service point, before or after the game has
    // drawn that tick's frame (it notices the new tick within a service
    // interval): it shows the core's picture at the end of the tick, or at the
    // end of the tick before, exactly.
    size_t next_step = 0, next_dump = 0;
    int compared = 0, as_before = 0, runs_with_frames = 0;
    uint64_t sample_total = 0;
    std::vector<uint32_t> before;  // the picture at the end of the tick before
    std::vector<double> run_us;    // what each run took, for the record
    const uint64_t last_run = uint64_t(kTicks) * 60 * 54925 / 1'000'000 + 1;  // about kTicks' time
    uint64_t k = 0;
    for (; k < last_run && !g.shutdown; ++k) {
        const uint32_t at = tick_of(run_start_ns(k));
        while (next_step < std::size(kSteps) && kSteps[next_step].tick <= at + 1) {
            const Step& s = kSteps[next_step++];
            check(s.tick == at + 1, "step of tick %u given late (run %llu)", s.tick, (unsigned long long)k);
            if (s.pad >= 0) g.pad[s.pad] = s.down;
            else g.keyboard(s.down, s.keycode, 0, 0);
        }
        const int frames_before = g.frames + g.dupes;
        const size_t samples_before = g.samples.size();
        const auto t0 = std::chrono::steady_clock::now();
        run();
        run_us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        runs_with_frames += g.frames + g.dupes - frames_before == 1;
        const size_t n = g.samples.size() - samples_before;
        check(n == 800, "run %llu gave %zu samples", (unsigned long long)k, n);
        sample_total += n;
        const bool tick_ends = tick_of(run_start_ns(k + 2)) > tick_of(run_start_ns(k + 1));
        if (next_dump < std::size(kDumpTicks) && tick_ends && tick_of(run_start_ns(k + 1)) == kDumpTicks[next_dump]) {
            const uint32_t t = kDumpTicks[next_dump++];
            ScreenPicture want;
            const std::string dump = read_file(work / "headless" / ("d" + std::to_string(t) + ".dump"));
            if (!dump_picture(dump, want)) {
                check(false, "the headless dump at tick %u is not a graphics screen", t);
                continue;
            }
            std::string error;
            png_write((work / "frames" / ("tick" + std::to_string(t) + ".png")).string(), g.shown.data(), int(g.w),
                      int(g.h), PngFile{}, error);
            auto same_as = [&want](const std::vector<uint32_t>& got) {
                if (got.size() != want.pixels.size()) return false;
                for (size_t i = 0; i < got.size(); ++i)
                    if ((got[i] & 0xFFFFFF) != (want.pixels[i] & 0xFFFFFF)) return false;
                return true;
            };
            const bool now = g.w == 320 && same_as(g.shown), earlier = same_as(before);
            check(now || earlier, "tick %u (run %llu): the headless dump is neither the picture at the tick's end nor "
                  "the one before", t, (unsigned long long)k);
            as_before += !now && earlier;
            ++compared;
        }
        if (tick_ends) before = g.w == 320 ? g.shown : std::vector<uint32_t>();
    }
    const uint64_t runs = k;
    check(g.shutdown, "the game's end did not ask the front end to close the core");
    check(compared == int(std::size(kDumpTicks)), "compared %d pictures", compared);
    check(runs_with_frames == int(runs), "%d of %llu runs handed a frame", runs_with_frames, (unsigned long long)runs);
    check(g.stereo_same, "the two channels differ");
    check(g.dupes > 0 && g.frames > 0, "frames %d, dupes %d", g.frames, g.dupes);

    // The sound: the headless WAV's samples (after its 44-byte header), as far as both go.
    const std::string wav = read_file(work / "headless" / "sound.wav");
    const size_t wav_samples = wav.size() > 44 ? (wav.size() - 44) / 2 : 0;
    const size_t n = std::min<size_t>(wav_samples, g.samples.size());
    size_t differ = 0;
    for (size_t i = 0; i < n; ++i) {
        int16_t s;
        std::memcpy(&s, wav.data() + 44 + 2 * i, 2);
        differ += s != g.samples[i];
    }
    long nonzero = 0;
    for (int16_t s : g.samples) nonzero += s != 0;
    check(n > 48000 * 5 && differ == 0, "%zu of %zu samples differ from the headless WAV's", differ, n);
    check(nonzero > 0, "the sound is silent");

    // The files: the hall of fame and the help text in the save directory.
    check(read_file(work / "save" / "zvkhis.dat") == read_file(work / "headless" / "zvkhis.dat"),
          "the hall of fame in the save directory is not the headless run's");
    check(read_file(work / "save" / "readme.zvk") == read_file(work / "headless" / "readme.zvk"),
          "the help text in the save directory is not the installed one");

    check(fs::is_empty(work / "system"), "the core wrote into the system directory");
    // A help text in the system directory replaces the core's own copy at the next power-on.
    {
        fs::create_directories(work / "system" / "zarvok");
        std::ofstream(work / "system" / "zarvok" / "readme.zvk") << "A help text of the system directory's\r\n";
        fs::last_write_time(work / "system" / "zarvok" / "readme.zvk",
                            fs::last_write_time(work / "save" / "readme.zvk") + std::chrono::seconds(1));
        symbol<void (*)()>(lib, "retro_reset")();
        check(read_file(work / "save" / "readme.zvk") == "A help text of the system directory's\r\n",
              "the system directory's help text did not replace the save directory's");
    }

    struct sigaction xfsz_after {};
    sigaction(SIGXFSZ, nullptr, &xfsz_after);
    check(xfsz_after.sa_handler == xfsz_before.sa_handler, "the core changed the process's SIGXFSZ disposition");

    // A write past the file-size limit fails, and the front end lives on: F2
    // at the title writes the hall of fame (20 KB), under a limit of 4 KB and
    // then without it.
    {
        rlimit before_limit{}, small{};
        getrlimit(RLIMIT_FSIZE, &before_limit);
        small = before_limit;
        small.rlim_cur = 4096;
        const fs::path hall = work / "save" / "zvkhis.dat";
        fs::remove(hall);
        symbol<void (*)()>(lib, "retro_reset")();
        std::fill(std::begin(g.pad), std::end(g.pad), false);
        for (uint64_t r = 0; r < 600; ++r) {
            if (r == 20) setrlimit(RLIMIT_FSIZE, &small);
            if (r == 250) {
                setrlimit(RLIMIT_FSIZE, &before_limit);
                check(!fs::exists(hall), "the hall of fame was written past the limit");
            }
            if (r == 20 || r == 300) g.keyboard(true, lr::kKeyF1 + 1, 0, 0);
            if (r == 25 || r == 305) g.keyboard(false, lr::kKeyF1 + 1, 0, 0);
            if (r == 150 || r == 450) g.keyboard(true, lr::kKeyEscape, 0, 0);  // back to the title
            if (r == 155 || r == 455) g.keyboard(false, lr::kKeyEscape, 0, 0);
            run();
        }
        sigset_t pending;
        sigpending(&pending);
        check(!sigismember(&pending, SIGXFSZ), "a SIGXFSZ was left pending");
        // Its sync and rename leave the core's thread (HostSync::Later): on a busy
        // disk they may come after the run, so they are waited for, as long as an exit waits.
        const auto written = [&] {
            std::error_code ec;
            return fs::file_size(hall, ec) == 20016 && !ec;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHostExitWait_ms);
        while (!written() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        check(written(), "F2 without the limit did not write the hall of fame");
    }

    std::sort(run_us.begin(), run_us.end());
    if (!run_us.empty())
        std::printf("retro_run: median %.0f us, 99th percentile %.0f us, longest %.0f us\n", run_us[run_us.size() / 2],
                    run_us[run_us.size() * 99 / 100], run_us.back());
    symbol<void (*)()>(lib, "retro_unload_game")();
    symbol<void (*)()>(lib, "retro_deinit")();
    // The core stays loaded: the PC keeps some buffers (about 80 KB) in plain
    // pointers for the process's life, which a dlclose drops without freeing.
    std::printf("%llu runs: %d frames, %d dupes, %llu samples (%zu compared with the WAV), %d pictures compared "
                "(%d as the tick before's): %s\n",
                (unsigned long long)runs, g.frames, g.dupes, (unsigned long long)sample_total, n, compared, as_before,
                g_failures ? "FAILED" : "ok");
    return g_failures ? 1 : 0;
}
