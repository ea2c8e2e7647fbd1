#include "frontend/sdl/video.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "frontend/shared/crt_look.h"
#include "frontend/shared/settings_file.h"
#include "frontend/sdl/audio.h"
#include "frontend/sdl/controller.h"
#include "frontend/sdl/screenshot.h"
#include "frontend/sdl/volume_keys.h"
#include "frontend/sdl/window_icon.h"
#include "frontend/shared/data_dir.h"
#include "frontend/shared/keymap_table.h"
#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/png_write.h"
#include "frontend/shared/screen_picture.h"
#include "platform/vga.h"

uint64_t wall_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {

// The keyboard table speaks USB usages; SDL's scancodes are the same numbers.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_RETURN == 40 && SDL_SCANCODE_F12 == 69 &&
              SDL_SCANCODE_PAUSE == kUsagePause && SDL_SCANCODE_KP_PERIOD == 99 &&
              SDL_SCANCODE_NONUSBACKSLASH == 100 && SDL_SCANCODE_LCTRL == 224 && SDL_SCANCODE_RALT == 230);

// VGA text blinks at the refresh (70 Hz) over 16 frames: characters every
// 16 frames on, 16 off; the cursor every 8.
constexpr uint64_t kCharBlinkNs = 228'571'429;
constexpr uint64_t kCursorBlinkNs = 114'285'714;
constexpr int kHotplugPollMs = 250;  // controller plugging is noticed at least this often
constexpr uint64_t kSizeRecheckNs = 250'000'000;  // the window system's size asked for at least this often

bool host_has_gpu() {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
    }
    return std::filesystem::exists("/dev/nvidia0", ec);
}

// OpenGL drawn by the CPU costs far more than SDL's own software renderer.
bool software_gl(SDL_Renderer* r) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(r, &info) != 0) return false;
    if (std::strcmp(info.name, "opengl") != 0 && std::strcmp(info.name, "opengles2") != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* s = get ? reinterpret_cast<const char*>(get(0x1F01 /* GL_RENDERER */)) : nullptr;
    return s && (std::strstr(s, "llvmpipe") || std::strstr(s, "softpipe") || std::strstr(s, "Software Rasterizer") ||
                 std::strstr(s, "SWR"));
}

// A window destroyed from outside (not closed through the window manager)
// leaves X requests failing on it; Xlib's default answer is to end the
// program. Those failures are taken as the window's end instead.
using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
XErrorHandlerFn g_prev_x_errors = nullptr;
std::atomic<unsigned long> g_x_main{0}, g_x_mono{0};
std::atomic<bool> g_main_gone{false}, g_mono_gone{false};

int on_x_error(Display* display, XErrorEvent* e) {
    if (g_main_gone) return 0;  // requests on the lost window's resources keep failing
    if (e->resourceid && e->resourceid == g_x_main) {
        g_main_gone = true;
        return 0;
    }
    if (e->resourceid && e->resourceid == g_x_mono) {
        g_mono_gone = true;
        return 0;
    }
    return g_prev_x_errors ? g_prev_x_errors(display, e) : 0;
}

unsigned long x_window(SDL_Window* w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// The window's size as the window system has it. SDL's own idea can be
// wrong for a while (or for good) after a fullscreen request that the window
// manager, or the lack of one, did not carry out.
void real_window_size(SDL_Window* w, int* width, int* height) {
    SDL_GetWindowSizeInPixels(w, width, height);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || g_main_gone) return;
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    static GetAttributes get = [] {
        void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return xlib ? reinterpret_cast<GetAttributes>(dlsym(xlib, "XGetWindowAttributes")) : nullptr;
    }();
    XWindowAttributes a{};
    if (get && get(info.info.x11.display, info.info.x11.window, &a) && a.width > 0 && a.height > 0) {
        *width = a.width;
        *height = a.height;
    }
}

// The window's top left corner on the screen, as the window system has it
// (SDL's record of it can miss a move made from outside).
void real_window_origin(SDL_Window* w, int* x, int* y) {
    SDL_GetWindowPosition(w, x, y);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || g_main_gone) return;
    using Translate = int (*)(Display*, Window, Window, int, int, int*, int*, Window*);
    static Translate translate = [] {
        void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
        return xlib ? reinterpret_cast<Translate>(dlsym(xlib, "XTranslateCoordinates")) : nullptr;
    }();
    Display* d = info.info.x11.display;
    Window child = 0;
    int rx = 0, ry = 0;
    if (translate && translate(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) {
        *x = rx;
        *y = ry;
    }
}

void watch_x_windows(SDL_Window* main, SDL_Window* mono) {
    g_x_main = x_window(main);
    g_x_mono = x_window(mono);
    if (!g_x_main) return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    using SetHandler = XErrorHandlerFn (*)(XErrorHandlerFn);
    auto set = xlib ? reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler")) : nullptr;
    if (set) g_prev_x_errors = set(on_x_error);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

// The "paused" sign: a framed box with the word in the 8 x 16 font, at 1 x.
constexpr char kPausedText[] = "Paused";
constexpr int kSignW = 6 * 8 + 16, kSignH = 16 + 8;

std::vector<uint32_t> paused_sign() {
    std::vector<uint32_t> px(static_cast<size_t>(kSignW) * kSignH, 0x202020);
    for (int x = 0; x < kSignW; ++x) px[x] = px[static_cast<size_t>(kSignH - 1) * kSignW + x] = 0xC0C0C0;
    for (int y = 0; y < kSignH; ++y) px[static_cast<size_t>(y) * kSignW] = px[static_cast<size_t>(y) * kSignW + kSignW - 1] = 0xC0C0C0;
    for (int i = 0; kPausedText[i]; ++i) {
        const uint8_t* g = cp437_glyph(static_cast<uint8_t>(kPausedText[i]));
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (g[y] & (0x80 >> x)) px[static_cast<size_t>(4 + y) * kSignW + 8 + i * 8 + x] = 0xFFFFFF;
    }
    return px;
}

// Where the sign goes: centred near the top of the picture, at a whole
// scale that keeps it small.
PictureRect sign_rect(const PictureRect& picture) {
    const int k = std::max(1, picture.h / 300);
    PictureRect r;
    r.w = kSignW * k;
    r.h = kSignH * k;
    r.x = picture.x + (picture.w - r.w) / 2;
    r.y = picture.y + 8 * k;
    return r;
}

// A window and how its picture gets there: with no GPU straight into the
// window system's buffer (the sharp scale done on the CPU, no renderer and no
// extra copy); with one through SDL's renderer (prescale in a target texture,
// smooth final scale, vsync).
struct View {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;  // null: the window surface is drawn directly
    bool pixel_exact = false;
    SDL_Texture* texture = nullptr;    // GPU: the screen's own size
    SDL_Texture* prescaled = nullptr;  // GPU: the whole-number prescale
    SDL_Texture* crt_tex = nullptr;    // GPU: the CRT factors, multiplied over the picture
    SDL_Texture* sign_tex = nullptr;   // GPU: the paused sign
    int tex_w = 0, tex_h = 0, pre_w = 0, pre_h = 0;
    SharpScaler scaler;
    PictureRect rect;
    bool crt = false;
    CrtMask crt_mask;
    int fit_w = 1 << 30, fit_h = 1 << 30;   // the window system's size of the window
    bool sign = false;                  // show the paused sign
    bool last_sign = false;
    std::vector<uint32_t> staging;     // for a window surface that is not 32-bit XRGB
    // What the window holds now, so that only changed rows are redrawn.
    bool full = true;
    SDL_Surface* last_surface = nullptr;
    int last_surface_w = 0, last_surface_h = 0, last_w = 0, last_h = 0;
    PictureRect last_rect;
    std::vector<uint32_t> last_src;
    std::vector<uint8_t> src_changed, dst_changed;
    std::vector<SDL_Rect> update_rects;

    bool software() const { return renderer == nullptr; }
    void drop_textures() {
        for (SDL_Texture* t : {texture, prescaled, crt_tex, sign_tex})
            if (t) SDL_DestroyTexture(t);
        texture = prescaled = crt_tex = sign_tex = nullptr;
        tex_w = tex_h = pre_w = pre_h = 0;
    }
    void destroy() {
        drop_textures();
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
    }
    void output_size(int* w, int* h) const {
        if (renderer)
            SDL_GetRendererOutputSize(renderer, w, h);
        else
            SDL_GetWindowSizeInPixels(window, w, h);
    }
    // rows: one flag a source row, clear where the row is known to be as
    // last presented (nullptr: any row may have changed).
    void present(const uint32_t* src, int w, int h, const uint8_t* rows = nullptr);
    void present_surface(const uint32_t* src, int w, int h, const uint8_t* rows);
    void present_gpu(const uint32_t* src, int w, int h);
};

void View::present(const uint32_t* src, int w, int h, const uint8_t* rows) {
    if (software())
        present_surface(src, w, h, rows);
    else
        present_gpu(src, w, h);
}

void View::present_surface(const uint32_t* src, int w, int h, const uint8_t* rows) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return;
    // Laid out for the part of the surface the window really shows.
    rect = picture_rect(std::min(surface->w, fit_w), std::min(surface->h, fit_h), w, h, pixel_exact);
    // The part of the picture inside the window.
    const int x0 = std::max(0, rect.x), y0 = std::max(0, rect.y);
    const int x1 = std::min(surface->w, rect.x + rect.w), y1 = std::min(surface->h, rect.y + rect.h);
    if (x1 <= x0 || y1 <= y0) return;
    if (surface != last_surface || surface->w != last_surface_w || surface->h != last_surface_h || w != last_w ||
        h != last_h || !(rect == last_rect) || sign != last_sign)
        full = true;
    last_sign = sign;
    // Only the rows that changed since the last picture are scaled and sent.
    src_changed.assign(static_cast<size_t>(h), 1);
    bool any = full;
    if (!full) {
        for (int y = 0; y < h; ++y) {
            const size_t at = static_cast<size_t>(y) * w;
            src_changed[y] = (!rows || rows[y]) &&
                             std::memcmp(src + at, last_src.data() + at, static_cast<size_t>(w) * 4) != 0;
            any |= src_changed[y] != 0;
        }
    }
    if (!any) return;
    if (full) {
        last_src.assign(src, src + static_cast<size_t>(w) * h);
    } else {
        for (int y = 0; y < h; ++y)
            if (src_changed[y])
                std::memcpy(last_src.data() + static_cast<size_t>(y) * w, src + static_cast<size_t>(y) * w,
                            static_cast<size_t>(w) * 4);
    }
    last_surface = surface;
    last_surface_w = surface->w;
    last_surface_h = surface->h;
    last_w = w;
    last_h = h;
    last_rect = rect;
    scaler.configure(w, h, rect.w, rect.h);
    if (crt) crt_mask.configure(rect.w, rect.h, w, h);
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    const bool whole = x0 == rect.x && y0 == rect.y && x1 == rect.x + rect.w && y1 == rect.y + rect.h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (full) {  // black borders around the picture
        const SDL_Rect strips[4] = {{0, 0, surface->w, y0},
                                    {0, y1, surface->w, surface->h - y1},
                                    {0, y0, x0, y1 - y0},
                                    {x1, y0, surface->w - x1, y1 - y0}};
        for (const SDL_Rect& r : strips)
            if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    auto* base = static_cast<uint8_t*>(surface->pixels);
    if (direct && whole) {
        uint32_t* top = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(rect.y) * surface->pitch) + rect.x;
        scaler.scale_changed(src, src_changed.data(), top, surface->pitch / 4, dst_changed);
        if (crt)
            for (int y = 0; y < rect.h; ++y)
                if (dst_changed[static_cast<size_t>(y)]) crt_mask.apply_row(top + static_cast<size_t>(y) * (surface->pitch / 4), y);
    } else {
        staging.resize(static_cast<size_t>(rect.w) * rect.h);
        std::fill(src_changed.begin(), src_changed.end(), 1);
        scaler.scale_changed(src, src_changed.data(), staging.data(), rect.w, dst_changed);
        if (crt)
            for (int y = 0; y < rect.h; ++y) crt_mask.apply_row(staging.data() + static_cast<size_t>(y) * rect.w, y);
        const uint32_t* from = staging.data() + static_cast<size_t>(y0 - rect.y) * rect.w + (x0 - rect.x);
        SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_RGB888, from, rect.w * 4, surface->format->format,
                          base + static_cast<size_t>(y0) * surface->pitch + x0 * surface->format->BytesPerPixel,
                          surface->pitch);
        full = true;
    }
    if (sign) {
        const PictureRect r = sign_rect(rect);
        const int k = r.w / kSignW;
        static const std::vector<uint32_t> image = paused_sign();
        std::vector<uint32_t> big(static_cast<size_t>(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) big[static_cast<size_t>(y) * r.w + x] = image[static_cast<size_t>(y / k) * kSignW + x / k];
        if (r.x >= 0 && r.y >= 0 && r.x + r.w <= surface->w && r.y + r.h <= surface->h)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, big.data(), r.w * 4, surface->format->format,
                              base + static_cast<size_t>(r.y) * surface->pitch + r.x * surface->format->BytesPerPixel,
                              surface->pitch);
        full = true;  // the sign's place is drawn again when it goes
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full) {
        SDL_UpdateWindowSurface(window);
        full = false;
        return;
    }
    // The changed rows, as bands across the picture.
    update_rects.clear();
    for (int y = 0; y < rect.h;) {
        if (!dst_changed[static_cast<size_t>(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < rect.h && dst_changed[static_cast<size_t>(end)]) ++end;
        update_rects.push_back({rect.x, rect.y + y, rect.w, end - y});
        y = end;
    }
    SDL_UpdateWindowSurfaceRects(window, update_rects.data(), static_cast<int>(update_rects.size()));
}

void View::present_gpu(const uint32_t* src, int w, int h) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer, &ow, &oh);
    rect = picture_rect(ow, oh, w, h, pixel_exact);
    if (rect.w <= 0 || rect.h <= 0) return;
    const SDL_Rect dest{rect.x, rect.y, rect.w, rect.h};
    const int px = pixel_exact ? std::max(1, rect.w / w) : picture_prescale(w, rect.w);
    const int py = pixel_exact ? std::max(1, rect.h / h) : picture_prescale(h, rect.h);
    if (!texture || tex_w != w || tex_h != h || pre_w != w * px || pre_h != h * py) {
        drop_textures();
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        prescaled = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w * px, h * py);
        if (!texture || !prescaled) return;
        SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
        SDL_SetTextureScaleMode(prescaled, SDL_ScaleModeLinear);
        tex_w = w;
        tex_h = h;
        pre_w = w * px;
        pre_h = h * py;
    }
    SDL_UpdateTexture(texture, nullptr, src, w * 4);
    SDL_SetRenderTarget(renderer, prescaled);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, prescaled, nullptr, &dest);
    if (crt) {
        int cw = 0, ch = 0;
        if (crt_tex) SDL_QueryTexture(crt_tex, nullptr, nullptr, &cw, &ch);
        if (!crt_tex || cw != rect.w || ch != rect.h) {
            if (crt_tex) SDL_DestroyTexture(crt_tex);
            crt_mask.configure(rect.w, rect.h, w, h);
            std::vector<uint32_t> factors;
            crt_mask.image(factors);
            crt_tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, rect.w, rect.h);
            if (crt_tex) {
                SDL_UpdateTexture(crt_tex, nullptr, factors.data(), rect.w * 4);
                SDL_SetTextureBlendMode(crt_tex, SDL_BLENDMODE_MOD);
                SDL_SetTextureScaleMode(crt_tex, SDL_ScaleModeNearest);
            }
        }
        if (crt_tex) SDL_RenderCopy(renderer, crt_tex, nullptr, &dest);
    }
    if (sign) {
        if (!sign_tex) {
            sign_tex = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, kSignW, kSignH);
            if (sign_tex) {
                SDL_UpdateTexture(sign_tex, nullptr, paused_sign().data(), kSignW * 4);
                SDL_SetTextureScaleMode(sign_tex, SDL_ScaleModeNearest);
            }
        }
        const PictureRect r = sign_rect(rect);
        const SDL_Rect at{r.x, r.y, r.w, r.h};
        if (sign_tex) SDL_RenderCopy(renderer, sign_tex, nullptr, &at);
    }
    SDL_RenderPresent(renderer);  // waits for the display's refresh
}

class VideoThread {
public:
    VideoThread(const FrontendOptions& options, Link* link) : options_(options), link_(link) {}
    void run();
    void request_stop() {
        link_->stop = true;
        SDL_Event e{};
        e.type = link_->wake_event;
        SDL_PushEvent(&e);
    }

    std::mutex mutex;  // guards the start-up handshake and stats_
    std::condition_variable started;
    bool ready = false, failed = false;
    std::string error;
    VideoStats stats_;

private:
    bool init();
    bool open_view(View& v, const char* title, int w, int h, Uint32 flags, bool gpu_allowed);
    void loop();
    void handle(const SDL_Event& e);
    void on_key(const SDL_KeyboardEvent& k);
    void on_pointer(int x, int y);
    void take_frame();
    void draw_main();
    void draw_mono();
    void screenshot();
    void toggle_fullscreen();
    void check_window_size();
    // A position (pointer or stick) for the machine, when it moved.
    void post_moved(InputEvent::Kind kind, int x, int y, int* last_x, int* last_y);
    int wait_ms() const;
    bool text_blinks(const uint8_t* cells, bool cursor) const;
    void cleanup();

    FrontendOptions options_;
    Link* link_;
    View main_, mono_;
    bool mono_shown_ = false;
    bool main_lost_ = false;
    uint64_t start_ns_ = 0;
    uint64_t frame_interval_ns_ = 16'666'667;
    uint64_t next_present_ns_ = 0;     // software: one picture a refresh at most
    int shot_number_ = 1;

    bool size_check_ = true;         // the window system may have a new size for the window
    bool x_events_ = false;          // its events about the window reach us
    uint64_t size_checked_ns_ = 0;
    int real_w_ = 0, real_h_ = 0;    // the window's size as the window system last said
    ScreenFrame shown_;              // the frame being drawn
    // Since the graphics frame last drawn: the rows that go through the DAC
    // again (the frames' own record of what changed, gathered while waiting).
    bool drawn_graphics_ = false;
    bool pending_all_ = true;
    uint8_t rows_changed_[200] = {};
    uint8_t drawn_rows_[200] = {};   // those of the picture being presented
    bool have_frame_ = false;
    bool pictured_ = false;          // a picture with something on it has been shown
    bool main_dirty_ = true, mono_dirty_ = false;
    int drawn_char_phase_ = -1, drawn_cursor_phase_ = -1, drawn_mono_phase_ = -1;
    ScreenPicture picture_{320, 200, {}}, mono_picture_;
    std::vector<uint32_t> soft_;
    uint8_t mono_dac_[768] = {};

    int bound_[SDL_NUM_SCANCODES] = {};       // a binding's set-1 key (0 none), -1 the key's own place
    bool paused_ = false;                     // the window lost the focus; the machine holds still
    uint64_t fullscreen_asked_ns_ = 0;        // when a fullscreen change was asked for (0: settled)
    bool fullscreen_by_hand_ = false;         // fullscreen as a borderless window over the display
    SDL_Rect windowed_{0, 0, 0, 0};           // where the window was before that
    uint16_t sent_[SDL_NUM_SCANCODES] = {};   // set-1 key sent for a held key
    bool swallowed_[SDL_NUM_SCANCODES] = {};  // front-end keys: their release goes nowhere
    int pointer_x_ = -1, pointer_y_ = -1;
    bool cursor_hidden_ = false;
    uint64_t key_pending_ns_ = 0;

    Controller controller_{link_, options_.dead_zone_percent};
    VolumeKeys volume_;
};

bool VideoThread::open_view(View& v, const char* title, int w, int h, Uint32 flags, bool gpu_allowed) {
    v.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                flags | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v.window) return false;
    v.pixel_exact = options_.pixel_exact;
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool want_software = !gpu_allowed || (forced ? std::strcmp(forced, "software") == 0 : !host_has_gpu());
    if (!want_software) {
        v.renderer = SDL_CreateRenderer(v.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        if (v.renderer && !forced && software_gl(v.renderer)) {
            SDL_DestroyRenderer(v.renderer);
            v.renderer = nullptr;
        }
    }
    if (!v.renderer) {
        // Straight to the window system's own buffers, not through a GL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_Surface* surface = SDL_GetWindowSurface(v.window);
        if (!surface) return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(v.window);
        return true;
    }
    SDL_SetRenderDrawColor(v.renderer, 0, 0, 0, 255);
    SDL_RenderClear(v.renderer);
    SDL_RenderPresent(v.renderer);
    return true;
}

bool VideoThread::init() {
    start_ns_ = wall_ns();
    SDL_SetHint(SDL_HINT_APP_NAME, "Zarvok");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("cannot open a window (") + SDL_GetError() + "); --headless runs without one";
        return false;
    }
    // With no display SDL falls back to drawing nowhere; only when asked for is that a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"))) {
        error = "cannot open a window (no display); --headless runs without one";
        return false;
    }
    std::fill(std::begin(bound_), std::end(bound_), -1);
    for (const KeyBinding& b : options_.bindings)
        if (b.usage > 0 && b.usage < SDL_NUM_SCANCODES) bound_[b.usage] = b.key;
    int scale = options_.scale;
    if (scale == 0) {
        SDL_Rect usable{0, 0, 960, 720};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? picture_default_scale(usable.w, usable.h) : 3;
    }
    if (!open_view(main_, "Zarvok", 320 * scale, 240 * scale,
                   options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0, true)) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    window_icon_set(main_.window);
    main_.crt = options_.crt;
    if (options_.fullscreen) fullscreen_asked_ns_ = wall_ns();
    if (options_.mono_window) {
        // Drawn on the CPU: it changes seldom, and the window thread keeps to one GL context.
        if (open_view(mono_, "Zarvok - monochrome screen", 720, 540, 0, false)) {
            mono_shown_ = true;
        } else {
            std::fprintf(stderr, "zarvok: no monochrome window: %s\n", SDL_GetError());
            mono_.destroy();
        }
        // A green screen: normal and bright text; reverse video shows the normal colour behind.
        for (int i = 0; i < 16; ++i) {
            uint8_t* c = mono_dac_ + kTextAttributeToDac[i] * 3;
            const bool bright = i >= 8;
            const bool lit = (i & 7) != 0;
            c[0] = lit ? (bright ? 40 : 10) : 0;
            c[1] = lit ? (bright ? 63 : 44) : 0;
            c[2] = lit ? (bright ? 40 : 10) : 0;
        }
    }
    watch_x_windows(main_.window, mono_.window);
    x_events_ = g_x_main != 0 && SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE;
    SDL_StopTextInput();  // keys only; no text composition
    link_->wake_event = SDL_RegisterEvents(1);

    std::string why;
    if (!audio_open(options_.audio_latency_ms, why)) std::fprintf(stderr, "zarvok: no sound device (%s); playing without sound\n", why.c_str());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "zarvok: no game controllers: %s\n", SDL_GetError());

    SDL_RendererInfo info{};
    if (main_.renderer) SDL_GetRendererInfo(main_.renderer, &info);
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetWindowDisplayMode(main_.window, &mode) == 0 ? mode.refresh_rate : 0;
    frame_interval_ns_ = 1'000'000'000ull / static_cast<uint64_t>(refresh > 0 ? refresh : 60);
    std::lock_guard<std::mutex> lock(mutex);
    stats_.renderer = main_.renderer ? (info.name ? info.name : "?") : "window surface (software)";
    SDL_GetWindowSize(main_.window, &stats_.window_w, &stats_.window_h);
    stats_.refresh_hz = refresh;
    return true;
}

void VideoThread::run() {
    const bool ok = init();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ready = true;
        failed = !ok;
    }
    started.notify_all();
    if (!ok) {
        cleanup();
        return;
    }
    loop();
    cleanup();
}

void VideoThread::cleanup() {
    audio_close();
    controller_.close();
    // A window destroyed from outside makes every later X request on it fail,
    // up to SDL's own clean-up; the process's end closes the connection instead.
    if (g_main_gone) return;
    mono_.destroy();
    main_.destroy();
    SDL_Quit();
}

bool VideoThread::text_blinks(const uint8_t* cells, bool cursor) const {
    if (cursor) return true;
    for (int i = 1; i < 4000; i += 2)
        if (cells[i] & 0x80) return true;
    return false;
}

int VideoThread::wait_ms() const {
    uint64_t wait = static_cast<uint64_t>(kHotplugPollMs) * 1'000'000;
    const uint64_t t = wall_ns() - start_ns_;
    const bool text = have_frame_ && shown_.mode != kModeGraphics;
    if (text && text_blinks(shown_.cells, !(shown_.cursor_shape & 0x2000)))
        wait = std::min(wait, kCursorBlinkNs - t % kCursorBlinkNs);
    if (mono_shown_ && text_blinks(shown_.mono, false)) wait = std::min(wait, kCharBlinkNs - t % kCharBlinkNs);
    const uint64_t now = wall_ns();
    if (main_dirty_ && have_frame_) wait = std::min(wait, next_present_ns_ > now ? next_present_ns_ - now : 0);
    if (fullscreen_asked_ns_) wait = std::min<uint64_t>(wait, 50'000'000);
    wait = std::min(wait, volume_.wait_ns(now));
    return static_cast<int>((wait + 999'999) / 1'000'000);
}

void VideoThread::loop() {
    while (!link_->stop) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms())) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
        }
        if (link_->stop) break;
        if (g_main_gone && !main_lost_) {
            main_lost_ = true;  // nothing more to show; closing it was the player's quit
            InputEvent quit;
            quit.kind = InputEvent::Kind::Quit;
            link_->post(quit);
        }
        if (g_mono_gone) mono_shown_ = false;
        if (!main_lost_) check_window_size();
        take_frame();
        const uint64_t t = wall_ns() - start_ns_;
        const int char_phase = static_cast<int>(t / kCharBlinkNs % 2);
        const int cursor_phase = static_cast<int>(t / kCursorBlinkNs % 2);
        if (have_frame_ && shown_.mode != kModeGraphics &&
            ((drawn_char_phase_ != char_phase && text_blinks(shown_.cells, false)) ||
             (drawn_cursor_phase_ != cursor_phase && !(shown_.cursor_shape & 0x2000))))
            main_dirty_ = true;
        if (mono_shown_ && drawn_mono_phase_ != char_phase && text_blinks(shown_.mono, false)) mono_dirty_ = true;
        if (volume_.due(wall_ns())) main_dirty_ = true;
        const bool paced = main_.software() && wall_ns() < next_present_ns_;
        if (main_dirty_ && have_frame_ && !main_lost_ && !paced) {
            draw_main();
            next_present_ns_ = wall_ns() + frame_interval_ns_;
        }
        if (mono_dirty_ && have_frame_ && mono_shown_) draw_mono();
    }
}

void VideoThread::take_frame() {
    if (!link_->frame_new) return;
    const bool had_mono = have_frame_;
    uint8_t old_mono[4000];
    if (mono_shown_) std::memcpy(old_mono, shown_.mono, sizeof old_mono);
    {
        std::lock_guard<std::mutex> lock(link_->mutex);
        shown_ = link_->frame;
        link_->frame_new = false;
    }
    pending_all_ |= shown_.all_changed;
    for (int y = 0; y < 200; ++y) rows_changed_[y] |= shown_.rows_changed[y];
    have_frame_ = true;
    main_dirty_ = true;
    if (mono_shown_ && (!had_mono || std::memcmp(old_mono, shown_.mono, sizeof old_mono) != 0)) mono_dirty_ = true;
}

void VideoThread::draw_main() {
    main_dirty_ = false;
    const uint64_t t = wall_ns() - start_ns_;
    drawn_char_phase_ = static_cast<int>(t / kCharBlinkNs % 2);
    drawn_cursor_phase_ = static_cast<int>(t / kCursorBlinkNs % 2);
    bool blank = !pictured_;  // looked for until the first picture with anything on it
    const uint8_t* rows = nullptr;
    if (shown_.mode == kModeGraphics) {
        if (drawn_graphics_ && !pending_all_ && picture_.w == 320 && picture_.h == 200) {
            // The same colours: only the rows whose pixels changed are made again.
            screen_picture_graphics(shown_.pixels, shown_.dac, picture_, rows_changed_);
            std::memcpy(drawn_rows_, rows_changed_, sizeof drawn_rows_);
            rows = drawn_rows_;
        } else {
            screen_picture_graphics(shown_.pixels, shown_.dac, picture_);
            drawn_graphics_ = true;
        }
    } else {
        drawn_graphics_ = false;
        TextCursor cursor = text_cursor(shown_.cursor_shape, shown_.cursor_column, shown_.cursor_row);
        cursor.visible &= drawn_cursor_phase_ == 0;
        screen_picture_text(shown_.cells, shown_.dac, cursor, drawn_char_phase_ == 0, picture_);
    }
    pending_all_ = false;
    std::memset(rows_changed_, 0, sizeof rows_changed_);
    for (size_t i = 0; blank && i < picture_.pixels.size(); ++i) blank = (picture_.pixels[i] & 0xFFFFFF) == 0;
    pictured_ |= !blank;
    const uint32_t* shown = picture_.pixels.data();
    if (options_.crt) {
        soft_ = picture_.pixels;
        crt_soften(soft_.data(), picture_.w, picture_.h);
        shown = soft_.data();
        rows = nullptr;  // softening reaches into the neighbouring rows
    }
    shown = volume_.over(shown, picture_.w, picture_.h, &rows, wall_ns());
    main_.sign = paused_;
    main_.fit_w = real_w_;
    main_.fit_h = real_h_;
    main_.present(shown, picture_.w, picture_.h, rows);
    const uint64_t now = wall_ns();
    std::lock_guard<std::mutex> lock(mutex);
    ++stats_.presents;
    if (!stats_.first_present_ns) stats_.first_present_ns = now;
    if (pictured_ && !stats_.first_picture_ns) stats_.first_picture_ns = now;
    if (key_pending_ns_ && shown_.taken_ns > key_pending_ns_) {
        stats_.key_to_present_ms.push_back(static_cast<double>(now - key_pending_ns_) / 1e6);
        key_pending_ns_ = 0;
    }
}

void VideoThread::draw_mono() {
    mono_dirty_ = false;
    drawn_mono_phase_ = static_cast<int>((wall_ns() - start_ns_) / kCharBlinkNs % 2);
    const TextCursor none{};
    screen_picture_text(shown_.mono, mono_dac_, none, drawn_mono_phase_ == 0, mono_picture_);
    mono_.present(mono_picture_.pixels.data(), mono_picture_.w, mono_picture_.h);
}

void VideoThread::screenshot() {
    if (picture_.pixels.empty()) return;
    const std::string dir = screenshot_dir();
    const std::string path = screenshot_next_path(dir, &shot_number_);
    std::string err;
    // The picture as the window shows it (without its borders and the paused
    // sign), or the PC's own screen.
    const uint32_t* picture = picture_.pixels.data();
    int w = picture_.w, h = picture_.h;
    PngFile how = kScreenshotFile;
    std::vector<uint32_t> shown;
    if (options_.screenshot_window && main_.rect.w > 0 && main_.rect.h > 0) {
        std::vector<uint32_t> source = picture_.pixels;
        if (options_.crt) crt_soften(source.data(), w, h);
        SharpScaler scaler;
        scaler.configure(w, h, main_.rect.w, main_.rect.h);
        shown.resize(static_cast<size_t>(main_.rect.w) * main_.rect.h);
        scaler.scale(source.data(), shown.data(), main_.rect.w);
        if (options_.crt) {
            CrtMask mask;
            mask.configure(main_.rect.w, main_.rect.h, w, h);
            for (int y = 0; y < main_.rect.h; ++y) mask.apply_row(shown.data() + static_cast<size_t>(y) * main_.rect.w, y);
        }
        picture = shown.data();
        w = main_.rect.w;
        h = main_.rect.h;
        how.shape_4_3 = false;  // already drawn at its shape
    }
    if (path.empty()) {
        std::fprintf(stderr, "zarvok: no free screenshot name left in %s\n", dir.c_str());
    } else if (!png_write(path, picture, w, h, how, err)) {
        std::fprintf(stderr, "zarvok: %s\n", err.c_str());
    } else {
        std::printf("zarvok: saved %s\n", path.c_str());
        std::fflush(stdout);
    }
}

void VideoThread::on_key(const SDL_KeyboardEvent& k) {
    if (k.repeat) return;  // the emulated keyboard repeats held keys itself
    const int usage = k.keysym.scancode;
    if (usage <= 0 || usage >= SDL_NUM_SCANCODES) return;
    InputEvent e;
    e.kind = InputEvent::Kind::Key;
    if (k.type == SDL_KEYDOWN) {
        const bool alt = k.keysym.mod & KMOD_ALT;
        if (alt && (usage == SDL_SCANCODE_RETURN || usage == SDL_SCANCODE_KP_ENTER)) {
            toggle_fullscreen();
            swallowed_[usage] = true;
            return;
        }
        if (volume_.on_key(k.keysym, wall_ns())) {
            swallowed_[usage] = true;
            main_dirty_ = true;
            return;
        }
        if (usage == SDL_SCANCODE_F12) {
            // A recording takes its pictures from the machine at the next tick, so a replay takes the same.
            if (options_.record_path.empty()) {
                screenshot();
            } else {
                InputEvent shot;
                shot.kind = InputEvent::Kind::Shot;
                link_->post(shot);
            }
            swallowed_[usage] = true;
            return;
        }
        const uint16_t code = bound_[usage] >= 0 ? static_cast<uint16_t>(bound_[usage])
                                                 : keymap_set1_key(usage, k.keysym.mod & KMOD_CTRL);
        if (!code) return;
        sent_[usage] = code;
        e.key = code;
        e.down = true;
        key_pending_ns_ = wall_ns();
    } else {
        if (swallowed_[usage]) {
            swallowed_[usage] = false;
            return;
        }
        if (!sent_[usage]) return;
        e.key = sent_[usage];
        e.down = false;
        sent_[usage] = 0;
    }
    link_->post(e);
}

void VideoThread::toggle_fullscreen() {
    if (fullscreen_by_hand_) {
        fullscreen_by_hand_ = false;
        SDL_SetWindowBordered(main_.window, SDL_TRUE);
        SDL_SetWindowSize(main_.window, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(main_.window, windowed_.x, windowed_.y);
        fullscreen_asked_ns_ = 0;
    } else {
        const bool full = SDL_GetWindowFlags(main_.window) & SDL_WINDOW_FULLSCREEN;
        if (!full) {
            real_window_origin(main_.window, &windowed_.x, &windowed_.y);
            real_window_size(main_.window, &windowed_.w, &windowed_.h);
        }
        SDL_SetWindowFullscreen(main_.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        fullscreen_asked_ns_ = full ? 0 : wall_ns();
        if (full && windowed_.w > 0) {  // back where it was, whatever SDL kept of that
            SDL_SetWindowSize(main_.window, windowed_.w, windowed_.h);
            SDL_SetWindowPosition(main_.window, windowed_.x, windowed_.y);
        }
    }
    main_dirty_ = true;
    main_.full = true;
    size_check_ = true;
}

// Lays the picture out again whenever the window system's size of the window
// changes, whatever SDL was told. A fullscreen request that nothing carried
// out (no window manager, or one without fullscreen) becomes a borderless
// window over the whole display.
//
// Asking the window system is a round trip to it, so it is asked only when the
// size may have changed: after its events about the window, while a
// fullscreen change settles, and now and then besides.
void VideoThread::check_window_size() {
    const uint64_t now = wall_ns();
    if (x_events_ && !size_check_ && !fullscreen_asked_ns_ && now - size_checked_ns_ < kSizeRecheckNs) return;
    size_check_ = false;
    size_checked_ns_ = now;
    int w = 0, h = 0;
    real_window_size(main_.window, &w, &h);
    real_w_ = w;
    real_h_ = h;
    if (w != main_.fit_w || h != main_.fit_h) {
        main_dirty_ = true;
        main_.full = true;
    }
    if (!fullscreen_asked_ns_ || wall_ns() - fullscreen_asked_ns_ < 400'000'000) return;
    fullscreen_asked_ns_ = 0;
    SDL_Rect display{};
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(main_.window), &display) != 0) return;
    if (w >= display.w && h >= display.h) return;  // it did go fullscreen
    if (windowed_.w == 0) {
        windowed_.w = 320 * 3;
        windowed_.h = 240 * 3;
        windowed_.x = display.x + (display.w - windowed_.w) / 2;
        windowed_.y = display.y + (display.h - windowed_.h) / 2;
    }
    SDL_SetWindowFullscreen(main_.window, 0);
    SDL_SetWindowBordered(main_.window, SDL_FALSE);
    SDL_SetWindowSize(main_.window, display.w, display.h);
    SDL_SetWindowPosition(main_.window, display.x, display.y);
    SDL_RaiseWindow(main_.window);
    fullscreen_by_hand_ = true;
    main_dirty_ = true;
    main_.full = true;
}

void VideoThread::on_pointer(int x, int y) {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(main_.window, &ww, &wh);
    main_.output_size(&ow, &oh);
    if (ww <= 0 || wh <= 0) return;
    if (main_.software()) {  // as present_surface lays it out
        ow = std::min(ow, main_.fit_w);
        oh = std::min(oh, main_.fit_h);
    }
    const double px = static_cast<double>(x) * ow / ww, py = static_cast<double>(y) * oh / wh;
    const PictureRect r = picture_rect(ow, oh, picture_.w, picture_.h, options_.pixel_exact);  // as drawn, or to be
    const bool inside = px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h;
    if (inside != cursor_hidden_) {
        SDL_ShowCursor(inside ? SDL_DISABLE : SDL_ENABLE);
        cursor_hidden_ = inside;
    }
    int sx = 0, sy = 0;
    picture_pointer(r, px, py, &sx, &sy);
    post_moved(InputEvent::Kind::MouseMove, sx, sy, &pointer_x_, &pointer_y_);
}

void VideoThread::post_moved(InputEvent::Kind kind, int x, int y, int* last_x, int* last_y) {
    if (x == *last_x && y == *last_y) return;
    *last_x = x;
    *last_y = y;
    InputEvent e;
    e.kind = kind;
    e.a = x;
    e.b = y;
    link_->post(e);
}

void VideoThread::handle(const SDL_Event& e) {
    if (controller_.handle(e)) return;
    InputEvent in;
    switch (e.type) {
        case SDL_QUIT:
            in.kind = InputEvent::Kind::Quit;
            link_->post(in);
            return;
        case SDL_WINDOWEVENT: {
            const bool is_mono = mono_.window && e.window.windowID == SDL_GetWindowID(mono_.window);
            if (!is_mono) size_check_ = true;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    if (is_mono) {
                        SDL_HideWindow(mono_.window);
                        mono_shown_ = false;
                    } else {
                        in.kind = InputEvent::Kind::Quit;
                        link_->post(in);
                    }
                    return;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    if (is_mono) return;
                    // A key released in another window would stay held in the game.
                    std::memset(sent_, 0, sizeof sent_);
                    std::memset(swallowed_, 0, sizeof swallowed_);
                    in.kind = InputEvent::Kind::ReleaseAll;
                    link_->post(in);
                    if (options_.pause_on_focus_loss && !paused_) {
                        paused_ = true;
                        link_->set_paused(true);
                        main_dirty_ = true;
                        std::lock_guard<std::mutex> lock(mutex);
                        ++stats_.pauses;
                    }
                    return;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    if (is_mono || !paused_) return;
                    paused_ = false;
                    link_->set_paused(false);
                    main_dirty_ = true;
                    return;
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESTORED:
                    (is_mono ? mono_dirty_ : main_dirty_) = true;
                    (is_mono ? mono_ : main_).full = true;
                    return;
                default: return;
            }
        }
        case SDL_SYSWMEVENT:
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                e.syswm.msg->msg.x11.event.type == DestroyNotify) {
                const unsigned long w = e.syswm.msg->msg.x11.event.xdestroywindow.window;
                if (w == g_x_main) g_main_gone = true;
                if (w == g_x_mono) g_mono_gone = true;
            }
            if (e.syswm.msg && e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
                e.syswm.msg->msg.x11.event.type == ConfigureNotify &&
                e.syswm.msg->msg.x11.event.xconfigure.window == g_x_main)
                size_check_ = true;
            return;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            main_dirty_ = true;
            main_.full = mono_.full = true;
            mono_dirty_ = mono_shown_;
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: on_key(e.key); return;
        case SDL_MOUSEMOTION:
            if (e.motion.windowID == SDL_GetWindowID(main_.window)) on_pointer(e.motion.x, e.motion.y);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID != SDL_GetWindowID(main_.window)) return;
            if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) return;
            on_pointer(e.button.x, e.button.y);
            in.kind = InputEvent::Kind::MouseButton;
            in.a = e.button.button == SDL_BUTTON_LEFT ? 0 : 1;
            in.down = e.type == SDL_MOUSEBUTTONDOWN;
            link_->post(in);
            return;
        default:
            if (e.type == link_->wake_event) link_->wake_pending = false;
            return;
    }
}

VideoThread* g_video = nullptr;
std::thread* g_thread = nullptr;

}  // namespace

bool video_start(const FrontendOptions& options, Link* link, std::string& error) {
    g_video = new VideoThread(options, link);
    g_thread = new std::thread([] { g_video->run(); });
    std::unique_lock<std::mutex> lock(g_video->mutex);
    g_video->started.wait(lock, [] { return g_video->ready; });
    if (g_video->failed) {
        error = g_video->error;
        lock.unlock();
        g_thread->join();
        return false;
    }
    return true;
}

void video_stop() {
    if (!g_thread) return;
    if (std::this_thread::get_id() == g_thread->get_id()) return;  // exit() called on the window thread
    g_video->request_stop();
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
}

VideoStats video_stats() {
    if (!g_video) return {};
    std::lock_guard<std::mutex> lock(g_video->mutex);
    return g_video->stats_;
}
