// A window and how its picture gets there: with no GPU straight into the
// window system's buffer (the sharp scale done on the CPU, no renderer and no
// extra copy); with one through SDL's renderer (prescale in a target texture,
// smooth final scale, vsync). Either way with the CRT's factors over the
// picture when asked, and the "Paused" sign while the focus is elsewhere.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "frontend/shared/crt_look.h"
#include "frontend/shared/picture_geometry.h"

class View {
public:
    // gpu_allowed: may go through SDL's renderer (when there is a real GPU,
    // or SDL_RENDER_DRIVER asks for one). False when no window opened.
    bool open(const char* title, int w, int h, Uint32 flags, bool gpu_allowed, bool pixel_exact);
    void destroy();
    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    bool software() const { return renderer_ == nullptr; }

    void set_crt(bool on) { crt_ = on; }
    void show_sign(bool on) { sign_ = on; }
    // The window system's size of the window; the window surface is laid out
    // for the part of it the window really shows.
    void fit(int w, int h) {
        fit_w_ = w;
        fit_h_ = h;
    }
    int fit_w() const { return fit_w_; }
    int fit_h() const { return fit_h_; }
    // The window's contents are lost or moved: the next present draws everything.
    void redraw_all() { full_ = true; }

    // rows: one flag a source row, clear where the row is known to be as
    // last presented (nullptr: any row may have changed).
    void present(const uint32_t* src, int w, int h, const uint8_t* rows = nullptr);
    // Where the last picture went, in the drawable's pixels.
    const PictureRect& rect() const { return rect_; }
    // A point of the window (SDL's window coordinates) as a point (px, py) of
    // the drawable, with the place r a w x h picture has there, as drawn or
    // to be. False when the window has no size.
    bool locate(int x, int y, int w, int h, double* px, double* py, PictureRect* r) const;

private:
    void present_surface(const uint32_t* src, int w, int h, const uint8_t* rows);
    void present_gpu(const uint32_t* src, int w, int h, const uint8_t* rows);
    void drop_textures();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;  // null: the window surface is drawn directly
    bool pixel_exact_ = false;
    SDL_Texture* texture_ = nullptr;    // GPU: the screen's own size
    SDL_Texture* prescaled_ = nullptr;  // GPU: the whole-number prescale
    SDL_Texture* crt_tex_ = nullptr;    // GPU: the CRT factors, multiplied over the picture
    SDL_Texture* sign_tex_ = nullptr;   // GPU: the paused sign
    int tex_w_ = 0, tex_h_ = 0, pre_w_ = 0, pre_h_ = 0;
    SharpScaler scaler_;
    PictureRect rect_;
    bool crt_ = false;
    CrtMask crt_mask_;
    int fit_w_ = 1 << 30, fit_h_ = 1 << 30;
    bool sign_ = false;                 // show the paused sign
    bool last_sign_ = false;
    std::vector<uint32_t> staging_;     // for a window surface that is not 32-bit XRGB
    // What the window holds now, so that only changed rows are redrawn.
    bool full_ = true;
    SDL_Surface* last_surface_ = nullptr;
    int last_surface_w_ = 0, last_surface_h_ = 0, last_w_ = 0, last_h_ = 0;
    PictureRect last_rect_;
    std::vector<uint32_t> last_src_;
    std::vector<uint8_t> src_changed_, dst_changed_;
    std::vector<SDL_Rect> update_rects_;
};
