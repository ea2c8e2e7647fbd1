/*
 * Asks Xlib directly for a window's size and place, and notes when either of two watched X windows
 * is gone. watch_x_windows records their ids and installs the error handler; after that a loss
 * shows up as a failed request in on_x_error or as a DestroyNotify in x_window_event, and both set
 * the same flags. The flags are never cleared, and once the main window is gone the size and
 * origin come from SDL alone.
 */
#include "frontend/sdl/window_system.h"

#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>

namespace {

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
    // g_x_mono is 0 when there is no second X window, so an error that names no resource must not
    // be compared with it.
    if (e->resourceid && e->resourceid == g_x_mono) {
        g_mono_gone = true;
        return 0;
    }
    return g_prev_x_errors ? g_prev_x_errors(display, e) : 0;
}

unsigned long x_window(SDL_Window* w) {
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the caller's version filled in, or it fails.
    SDL_VERSION(&info.version);
    if (!w || !SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

// Xlib as SDL loaded it, looked up once per function.
template <typename Fn>
Fn xlib(const char* name) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so no Xlib is
    // loaded just for this.
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

}  // namespace

void real_window_size(SDL_Window* w, int* width, int* height) {
    // SDL's figures go in first and stay whenever X cannot be asked or gives no usable size.
    SDL_GetWindowSizeInPixels(w, width, height);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || g_main_gone) return;
    using GetAttributes = int (*)(Display*, Window, XWindowAttributes*);
    static const GetAttributes get = xlib<GetAttributes>("XGetWindowAttributes");
    XWindowAttributes a{};
    if (get && get(info.info.x11.display, info.info.x11.window, &a) && a.width > 0 && a.height > 0) {
        *width = a.width;
        *height = a.height;
    }
}

void real_window_origin(SDL_Window* w, int* x, int* y) {
    SDL_GetWindowPosition(w, x, y);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(w, &info) || info.subsystem != SDL_SYSWM_X11 || g_main_gone) return;
    using Translate = int (*)(Display*, Window, Window, int, int, int*, int*, Window*);
    static const Translate translate = xlib<Translate>("XTranslateCoordinates");
    Display* d = info.info.x11.display;
    Window child = 0;
    int rx = 0, ry = 0;
    // The window's own (0, 0) is translated to the root window, which gives its place on the
    // screen even when a window manager's frame lies between.
    if (translate && translate(d, info.info.x11.window, DefaultRootWindow(d), 0, 0, &rx, &ry, &child)) {
        *x = rx;
        *y = ry;
    }
}

bool watch_x_windows(SDL_Window* main, SDL_Window* mono) {
    // The ids are stored before the handler goes in, because on_x_error compares against them.
    g_x_main = x_window(main);
    g_x_mono = x_window(mono);
    if (!g_x_main) return false;
    using SetHandler = XErrorHandlerFn (*)(XErrorHandlerFn);
    const auto set = xlib<SetHandler>("XSetErrorHandler");
    if (set) g_prev_x_errors = set(on_x_error);
    // SDL leaves these events off by default; without them x_window_event would have nothing to
    // see.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY) == SDL_ENABLE;
}

bool x_window_event(const SDL_Event& e) {
    if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& x = e.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify) {
        if (x.xdestroywindow.window == g_x_main) g_main_gone = true;
        if (x.xdestroywindow.window == g_x_mono) g_mono_gone = true;
    }
    // ConfigureNotify also comes for a mere restacking, so true means only that the geometry is
    // worth asking for again.
    return x.type == ConfigureNotify && x.xconfigure.window == g_x_main;
}

bool x_main_gone() { return g_main_gone; }
bool x_mono_gone() { return g_mono_gone; }
