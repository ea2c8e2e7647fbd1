/*
 * Runs the window, its input and the sound device on one thread, exchanging frames and events with
 * the machine through Link. video_start() creates the thread and blocks until init() has succeeded
 * or failed; video_stop() wakes it and joins it. loop() sleeps until an event or the next
 * deadline, passes events to handle(), copies a new frame in take_frame() and draws what is marked
 * dirty. Changed rows add up over frames that were taken but not drawn, so a skipped frame loses
 * nothing. Drawing state belongs to the window thread and has no lock.
 */
#include "frontend/sdl/video.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "frontend/shared/crt_look.h"
#include "frontend/shared/picture_geometry.h"
#include "frontend/shared/screen_picture.h"
#include "frontend/sdl/audio.h"
#include "frontend/sdl/controller.h"
#include "frontend/sdl/fullscreen.h"
#include "frontend/sdl/input_map.h"
#include "frontend/sdl/screenshot.h"
#include "frontend/sdl/view.h"
#include "frontend/sdl/window_system.h"
#include "frontend/sdl/volume_keys.h"
#include "frontend/sdl/window_icon.h"
#include "platform/vga.h"

// Steady time never jumps back, but its zero is arbitrary: only differences between two readings
// mean anything.
uint64_t wall_ns() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {

// VGA text blinks at the refresh (70 Hz) over 16 frames: characters every
// 16 frames on, 16 off; the cursor every 8.
constexpr uint64_t kCharBlinkNs = 228'571'429;
// 8 frames at 70 Hz, half the character time, so the cursor changes twice in each character phase.
constexpr uint64_t kCursorBlinkNs = 114'285'714;
constexpr int kHotplugPollMs = 250;  // controller plugging is noticed at least this often

// Constructed on the caller's thread, then run on the window's. From outside, request_stop(), the
// handshake fields and stats are used.
class VideoThread {
public:
    VideoThread(const FrontendOptions& options, Link* link)
        : options_(options), link_(link), input_(link, options.bindings) {}
    void run();
    // The flag is set before the event is pushed, so the loop, once woken, finds it set. Without
    // the event it could sleep on until its next deadline.
    void request_stop() {
        link_->stop = true;
        SDL_Event e{};
        e.type = link_->wake_event;
        SDL_PushEvent(&e);
    }

    std::mutex mutex;  // guards the start-up handshake
    std::condition_variable started;
    // The waiter tests ready, so neither an early notify nor a spurious wake-up misleads it;
    // failed and error are read after that.
    bool ready = false, failed = false;
    std::string error;
    VideoStatsRecorder stats;

private:
    bool init();
    void loop();
    void handle(const SDL_Event& e);
    void on_window_event(const SDL_WindowEvent& e);
    void on_key(const SDL_KeyboardEvent& k);
    void on_pointer(int x, int y);
    void take_frame();
    void draw_main();
    void draw_mono();
    void post_quit();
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
    Fullscreen fullscreen_;
    InputMap input_;

    ScreenFrame shown_;              // the frame being drawn
    // Since the graphics frame last drawn: the rows that go through the DAC
    // again (the frames' own record of what changed, gathered while waiting).
    bool drawn_graphics_ = false;
    // Starts true so that the first graphics frame is made whole.
    bool pending_all_ = true;
    uint8_t rows_changed_[200] = {};
    uint8_t drawn_rows_[200] = {};   // those of the picture being presented
    bool have_frame_ = false;
    bool pictured_ = false;          // a picture with something on it has been shown
    bool main_dirty_ = true, mono_dirty_ = false;
    // Phases are 0 or 1, so -1 differs from both until something has been drawn.
    int drawn_char_phase_ = -1, drawn_cursor_phase_ = -1, drawn_mono_phase_ = -1;
    // The window's picture and, with the CRT look, the same softened; both
    // kept between frames so that only changed rows are made again, and F12
    // saves them as they are.
    ScreenPicture picture_{320, 200, {}}, mono_picture_;
    std::vector<uint32_t> soft_;
    uint8_t mono_dac_[768] = {};
    bool paused_ = false;            // the window lost the focus; the machine holds still
    uint64_t presented_machine_ns_ = 0;  // the machine time of the frame on screen

    // Built from link_ and options_, so it must stay declared after them: members are initialised
    // in order of declaration.
    Controller controller_{link_, options_.dead_zone_percent, controller_layout(options_.pad)};
    VolumeKeys volume_;
};

// Returns false with error set when there is no usable main window, and run() then cleans up. A
// missing monochrome window, sound device or controller support is merely reported.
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
    int scale = options_.scale;
    // Scale 0 means choose one from the desktop's usable area; if that is unknown, 3 gives a
    // window of 960 x 720.
    if (scale == 0) {
        SDL_Rect usable{0, 0, 960, 720};
        scale = SDL_GetDisplayUsableBounds(0, &usable) == 0 ? picture_default_scale(usable.w, usable.h) : 3;
    }
    // 240 lines for a 200-line picture: the window is 4:3, with pixels taller than wide.
    if (!main_.open("Zarvok", 320 * scale, 240 * scale, options_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0,
                    true, options_.pixel_exact)) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    window_icon_set(main_.window());
    main_.set_crt(options_.crt);
    if (options_.mono_window) {
        // Drawn on the CPU: it changes seldom, and the window thread keeps to one GL context.
        if (mono_.open("Zarvok - monochrome screen", 720, 540, 0, false, options_.pixel_exact)) {
            mono_shown_ = true;
        } else {
            std::fprintf(stderr, "zarvok: no monochrome window: %s\n", SDL_GetError());
            mono_.destroy();
        }
        // A green screen: normal and bright text; reverse video shows the normal colour behind.
        for (int i = 0; i < 16; ++i) {
            // Three bytes a colour, each 0 to 63 as the VGA DAC has them. Attributes 0 and 8 have
            // no colour bits, so both stay black, bright or not.
            uint8_t* c = mono_dac_ + kTextAttributeToDac[i] * 3;
            const bool bright = i >= 8;
            const bool lit = (i & 7) != 0;
            c[0] = lit ? (bright ? 40 : 10) : 0;
            c[1] = lit ? (bright ? 63 : 44) : 0;
            c[2] = lit ? (bright ? 40 : 10) : 0;
        }
    }
    // Takes both windows, so it has to follow their opening.
    const bool x_events = watch_x_windows(main_.window(), mono_.window());
    fullscreen_.start(main_.window(), options_.fullscreen, x_events);
    SDL_StartTextInput();  // the menus take characters as the host's layout makes them (input_map.cpp)
    // Registered before run() reports ready, so the number is in place when video_start() returns.
    link_->wake_event = SDL_RegisterEvents(1);

    std::string why;
    if (!audio_open(options_.audio_latency_ms, why)) std::fprintf(stderr, "zarvok: no sound device (%s); playing without sound\n", why.c_str());
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        std::fprintf(stderr, "zarvok: no game controllers: %s\n", SDL_GetError());

    SDL_RendererInfo info{};
    if (main_.renderer()) SDL_GetRendererInfo(main_.renderer(), &info);
    SDL_DisplayMode mode{};
    const int refresh = SDL_GetWindowDisplayMode(main_.window(), &mode) == 0 ? mode.refresh_rate : 0;
    // An unknown refresh rate counts as 60 Hz; 144 Hz would give 6,944,444 ns. The stats receive
    // the rate as found, 0 included.
    frame_interval_ns_ = 1'000'000'000ull / static_cast<uint64_t>(refresh > 0 ? refresh : 60);
    int window_w = 0, window_h = 0;
    SDL_GetWindowSize(main_.window(), &window_w, &window_h);
    stats.opened(main_.renderer() ? (info.name ? info.name : "?") : "window surface (software)", window_w, window_h,
                 refresh);
    return true;
}

// The outcome is published under the mutex whether or not init() worked, otherwise video_start()
// would wait forever. Clean-up happens on this same thread, which created the windows.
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

// Also runs after a failed init(), when some of these were never opened.
void VideoThread::cleanup() {
    audio_close();
    controller_.close();
    // A window destroyed from outside makes every later X request on it fail,
    // up to SDL's own clean-up; the process's end closes the connection instead.
    if (x_main_gone()) return;
    mono_.destroy();
    main_.destroy();
    SDL_Quit();
}

// Cells are pairs of character and attribute, 80 x 25 of them, so attributes sit at odd offsets;
// bit 7 is the blink bit. A visible cursor blinks by itself, which makes the scan needless.
bool VideoThread::text_blinks(const uint8_t* cells, bool cursor) const {
    if (cursor) return true;
    for (int i = 1; i < 4000; i += 2)
        if (cells[i] & 0x80) return true;
    return false;
}

// Starts from the 250 ms poll and shortens it to the nearest deadline. At 300 ms into the run,
// with a cursor showing, the next flip is 42,857,142 ns away, which gives 43 ms.
int VideoThread::wait_ms() const {
    uint64_t wait = static_cast<uint64_t>(kHotplugPollMs) * 1'000'000;
    const uint64_t t = wall_ns() - start_ns_;
    const bool text = have_frame_ && shown_.mode != kModeGraphics;
    // Bit 0x2000 of the shape turns the cursor off. The cursor's deadline serves blinking
    // characters as well, whose phase is twice as long.
    if (text && text_blinks(shown_.cells, !(shown_.cursor_shape & 0x2000)))
        wait = std::min(wait, kCursorBlinkNs - t % kCursorBlinkNs);
    if (mono_shown_ && text_blinks(shown_.mono, false)) wait = std::min(wait, kCharBlinkNs - t % kCharBlinkNs);
    const uint64_t now = wall_ns();
    // A picture held back by pacing is still dirty, so the loop wakes when it may be presented, or
    // at once if that time has passed.
    if (main_dirty_ && have_frame_) wait = std::min(wait, next_present_ns_ > now ? next_present_ns_ - now : 0);
    if (fullscreen_.settling()) wait = std::min<uint64_t>(wait, 50'000'000);
    wait = std::min(wait, volume_.wait_ns(now));
    // Rounded up: rounding down would wake just short of the deadline and then spin with waits of
    // 0 until it came.
    return static_cast<int>((wait + 999'999) / 1'000'000);
}

// Each pass drains the queue before drawing, so a burst of events costs one picture. Stop is
// tested again after the events, since it may be what ended the wait.
void VideoThread::loop() {
    while (!link_->stop) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, wait_ms())) {
            handle(e);
            while (SDL_PollEvent(&e)) handle(e);
        }
        if (link_->stop) break;
        if (x_main_gone() && !main_lost_) {
            // Remembered so that the quit is posted once, and so that nothing is drawn to the lost
            // window again.
            main_lost_ = true;  // nothing more to show; closing it was the player's quit
            post_quit();
        }
        if (x_mono_gone()) mono_shown_ = false;
        if (!main_lost_ && fullscreen_.check(main_.fit_w(), main_.fit_h())) {
            main_dirty_ = true;
            main_.redraw_all();
        }
        take_frame();
        const uint64_t t = wall_ns() - start_ns_;
        const int char_phase = static_cast<int>(t / kCharBlinkNs % 2);
        const int cursor_phase = static_cast<int>(t / kCursorBlinkNs % 2);
        // Text is redrawn on a phase change only when something on it blinks; a still text screen
        // costs no drawing.
        if (have_frame_ && shown_.mode != kModeGraphics &&
            ((drawn_char_phase_ != char_phase && text_blinks(shown_.cells, false)) ||
             (drawn_cursor_phase_ != cursor_phase && !(shown_.cursor_shape & 0x2000))))
            main_dirty_ = true;
        if (mono_shown_ && drawn_mono_phase_ != char_phase && text_blinks(shown_.mono, false)) mono_dirty_ = true;
        if (volume_.due(wall_ns())) main_dirty_ = true;
        // The limit of one picture a refresh applies to software drawing alone. main_dirty_ stays
        // set meanwhile, so the picture is late, not lost.
        const bool paced = main_.software() && wall_ns() < next_present_ns_;
        if (main_dirty_ && have_frame_ && !main_lost_ && !paced) {
            draw_main();
            next_present_ns_ = wall_ns() + frame_interval_ns_;
        }
        if (mono_dirty_ && have_frame_ && mono_shown_) draw_mono();
    }
}

// The flags are read before locking, so a pass with nothing new never touches the mutex the
// machine shares.
void VideoThread::take_frame() {
    if (link_->sign_new) {
        std::lock_guard<std::mutex> lock(link_->mutex);
        volume_.show(link_->sign, wall_ns());
        link_->sign_new = false;
        main_dirty_ = true;
    }
    if (!link_->frame_new) return;
    // Before the first frame there is no earlier monochrome screen to compare with, so that window
    // is then drawn regardless.
    const bool had_mono = have_frame_;
    uint8_t old_mono[4000];
    if (mono_shown_) std::memcpy(old_mono, shown_.mono, sizeof old_mono);
    {
        // The copy and the clearing of the flag share one lock, so a frame stored under the same
        // mutex cannot slip between them and be marked as taken.
        std::lock_guard<std::mutex> lock(link_->mutex);
        shown_ = link_->frame;
        link_->frame_new = false;
    }
    // Added to, not replaced: if one frame changed row 3 and the next row 7 before a draw, both
    // rows must be made again.
    pending_all_ |= shown_.all_changed;
    for (int y = 0; y < 200; ++y) rows_changed_[y] |= shown_.rows_changed[y];
    have_frame_ = true;
    main_dirty_ = true;
    if (mono_shown_ && (!had_mono || std::memcmp(old_mono, shown_.mono, sizeof old_mono) != 0)) mono_dirty_ = true;
}

// Makes the picture, softens it for the CRT look, lets volume_ add its sign and presents it. A
// null rows means the whole picture is new.
void VideoThread::draw_main() {
    main_dirty_ = false;
    const uint64_t t = wall_ns() - start_ns_;
    // Recorded as drawn, so that loop() notices when either phase has moved on.
    drawn_char_phase_ = static_cast<int>(t / kCharBlinkNs % 2);
    drawn_cursor_phase_ = static_cast<int>(t / kCursorBlinkNs % 2);
    bool blank = !pictured_;  // looked for until the first picture with anything on it
    uint8_t* rows = nullptr;
    if (shown_.mode == kModeGraphics) {
        // Remaking single rows works only on top of the previous graphics picture: a text screen
        // in between, a frame marked all changed or another size calls for a full one.
        if (drawn_graphics_ && !pending_all_ && picture_.w == 320 && picture_.h == 200) {
            // The same colours: only the rows whose pixels changed are made again.
            screen_picture_graphics(shown_.pixels, shown_.dac, picture_, rows_changed_);
            // A copy, because rows_changed_ is zeroed below while rows is still needed for
            // softening and presenting.
            std::memcpy(drawn_rows_, rows_changed_, sizeof drawn_rows_);
            rows = drawn_rows_;
        } else {
            screen_picture_graphics(shown_.pixels, shown_.dac, picture_);
            drawn_graphics_ = true;
        }
    } else {
        drawn_graphics_ = false;
        TextCursor cursor = text_cursor(shown_.cursor_shape, shown_.cursor_column, shown_.cursor_row);
        // The cursor shows in phase 0; &= keeps one that is switched off hidden in both phases.
        cursor.visible &= drawn_cursor_phase_ == 0;
        screen_picture_text(shown_.cells, shown_.dac, cursor, drawn_char_phase_ == 0, picture_);
    }
    pending_all_ = false;
    std::memset(rows_changed_, 0, sizeof rows_changed_);
    // The mask leaves out the top byte, so black counts as blank whatever that byte holds. Once a
    // picture had something on it, the scan is skipped for good.
    for (size_t i = 0; blank && i < picture_.pixels.size(); ++i) blank = (picture_.pixels[i] & 0xFFFFFF) == 0;
    pictured_ |= !blank;
    const uint32_t* shown = picture_.pixels.data();
    if (options_.crt) {
        // soft_ holds the last picture softened; a changed row's softening
        // reaches its neighbours only as far as kCrtSoftenReachRows.
        if (rows && soft_.size() == picture_.pixels.size()) {
            crt_soften_changed(picture_.pixels.data(), soft_.data(), picture_.w, picture_.h, rows);
        } else {
            soft_ = picture_.pixels;
            crt_soften(soft_.data(), picture_.w, picture_.h);
        }
        shown = soft_.data();
    }
    const uint8_t* presented_rows = rows;
    // The row list goes in by address, so over() can replace it along with the picture; present()
    // needs the two to match.
    shown = volume_.over(shown, picture_.w, picture_.h, &presented_rows, wall_ns());
    main_.show_sign(paused_);
    main_.fit(fullscreen_.real_w(), fullscreen_.real_h());
    main_.present(shown, picture_.w, picture_.h, presented_rows);
    stats.presented(wall_ns(), shown_.taken_ns, pictured_);
    // Noted after presenting, since a clip request refers to the picture on screen and not to a
    // newer frame still waiting.
    presented_machine_ns_ = shown_.machine_ns;
}

// Drawn whole each time, without a cursor, in the fixed green palette from init().
void VideoThread::draw_mono() {
    mono_dirty_ = false;
    drawn_mono_phase_ = static_cast<int>((wall_ns() - start_ns_) / kCharBlinkNs % 2);
    const TextCursor none{};
    screen_picture_text(shown_.mono, mono_dac_, none, drawn_mono_phase_ == 0, mono_picture_);
    mono_.present(mono_picture_.pixels.data(), mono_picture_.w, mono_picture_.h);
}

// Closing a window does not end this thread: the machine gets the request as input, and the loop
// runs on until stop is set.
void VideoThread::post_quit() {
    InputEvent quit;
    quit.kind = InputEvent::Kind::Quit;
    link_->post(quit);
}

// The volume keys get first look, at fresh presses only, and what they take never reaches the
// game.
void VideoThread::on_key(const SDL_KeyboardEvent& k) {
    if (k.type == SDL_KEYDOWN && !k.repeat && volume_.on_key(k.keysym, wall_ns())) {
        input_.swallow(k.keysym.scancode);  // the window's own key: its release goes nowhere
        main_dirty_ = true;
        return;
    }
    switch (input_.key(k)) {
        case KeyAction::None: return;
        case KeyAction::Sent: stats.key_down(wall_ns()); return;
        case KeyAction::Fullscreen:
            fullscreen_.toggle();
            main_dirty_ = true;
            main_.redraw_all();
            return;
        case KeyAction::Screenshot:
            // A recording takes its pictures from the machine at the next tick, so a replay takes the same.
            if (options_.record_path.empty()) {
                // The pointers are borrowed for this call; drawing happens on the same thread, so
                // the picture cannot change during the save. Without the CRT look, or before its
                // first picture, the softened one is null.
                screenshot_save({&picture_, options_.crt && !soft_.empty() ? soft_.data() : nullptr, main_.rect()},
                                options_.screenshot_window, &shot_number_);
            } else {
                InputEvent shot;
                shot.kind = InputEvent::Kind::Shot;
                link_->post(shot);
            }
            return;
        case KeyAction::Clip:
            // The time is stored before the request flag, so whoever sees the flag set also sees
            // the time of this press.
            link_->clip_shown_ns = presented_machine_ns_;
            link_->clip_asked = true;
            link_->wake_machine.notify_one();
            return;
    }
}

// A point that locate() cannot place in the picture is dropped.
void VideoThread::on_pointer(int x, int y) {
    double px = 0, py = 0;
    PictureRect r;
    if (main_.locate(x, y, picture_.w, picture_.h, &px, &py, &r)) input_.pointer(r, px, py);
}

void VideoThread::on_window_event(const SDL_WindowEvent& e) {
    const bool is_mono = mono_.window() && e.windowID == SDL_GetWindowID(mono_.window());
    if (!is_mono) fullscreen_.size_may_change();
    switch (e.event) {
        case SDL_WINDOWEVENT_CLOSE:
            // Closing the monochrome window only hides it and stops its drawing, and the game goes
            // on; closing the main one asks to quit.
            if (is_mono) {
                SDL_HideWindow(mono_.window());
                mono_shown_ = false;
            } else {
                post_quit();
            }
            return;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (is_mono) return;
            // A key released in another window would stay held in the game.
            input_.release_all();
            // Keys are released with or without the pause option. Testing paused_ keeps a repeated
            // focus loss from being counted twice.
            if (options_.pause_on_focus_loss && !paused_) {
                paused_ = true;
                link_->set_paused(true);
                main_dirty_ = true;
                stats.paused();
            }
            return;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (is_mono || !paused_) return;
            paused_ = false;
            link_->set_paused(false);
            main_dirty_ = true;
            return;
        // The window's contents may be gone although the screen has not changed, so the whole
        // picture is presented again.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            (is_mono ? mono_dirty_ : main_dirty_) = true;
            (is_mono ? mono_ : main_).redraw_all();
            return;
        default: return;
    }
}

// The controller sees each event first, and one it handles goes no further.
void VideoThread::handle(const SDL_Event& e) {
    if (controller_.handle(e)) return;
    switch (e.type) {
        case SDL_QUIT: post_quit(); return;
        case SDL_WINDOWEVENT: on_window_event(e.window); return;
        case SDL_SYSWMEVENT:
            if (x_window_event(e)) fullscreen_.size_may_change();
            return;
        // What the renderer held may be lost after a reset, so both windows are redrawn in full,
        // the monochrome one only while shown.
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET:
            main_dirty_ = true;
            main_.redraw_all();
            mono_.redraw_all();
            mono_dirty_ = mono_shown_;
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: on_key(e.key); return;
        case SDL_TEXTINPUT: input_.text(e.text.text); return;
        case SDL_MOUSEMOTION:
            if (e.motion.windowID == SDL_GetWindowID(main_.window())) on_pointer(e.motion.x, e.motion.y);
            return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.windowID != SDL_GetWindowID(main_.window()) || !InputMap::takes_button(e.button.button)) return;
            // The position goes ahead of the button, so a click counts where it was made even if
            // no motion event came before.
            on_pointer(e.button.x, e.button.y);
            input_.button(e.button.button, e.type == SDL_MOUSEBUTTONDOWN);
            return;
        default:
            // The number is handed out at run time, so it cannot be a case label. The event
            // carries no data: waking the loop is its whole effect, and take_frame() follows.
            if (e.type == link_->wake_event) link_->wake_pending = false;
            return;
    }
}

// The object is not deleted when the thread stops, so video_stats() still has its figures
// afterwards.
VideoThread* g_video = nullptr;
std::thread* g_thread = nullptr;

}  // namespace

bool video_start(const FrontendOptions& options, Link* link, std::string& error) {
    g_video = new VideoThread(options, link);
    g_thread = new std::thread([] {
        pthread_setname_np(pthread_self(), "zarvok-window");  // told apart from the machine's in profiles
        g_video->run();
    });
    std::unique_lock<std::mutex> lock(g_video->mutex);
    // Waits on ready, so it returns at once if the thread has already finished init(). On failure
    // the thread is on its way out, and it is joined before false is returned.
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
    // A thread cannot join itself, so here the stop is left undone.
    if (std::this_thread::get_id() == g_thread->get_id()) return;  // exit() called on the window thread
    g_video->request_stop();
    g_thread->join();
    delete g_thread;
    g_thread = nullptr;
}

// Gives empty figures if no window thread was ever started.
VideoStats video_stats() {
    if (!g_video) return {};
    return g_video->stats.snapshot();
}
