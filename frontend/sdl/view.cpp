/*
 * Puts a source picture in a window by one of two paths that open() settles once: with no renderer
 * kept, present() scales on the CPU into the window surface; otherwise it draws through textures.
 * Both paths work out rect_ from the output size first, then lay the CRT factors and the paused
 * sign over the picture in that order. full_ is the state they share: while it is set, nothing
 * already shown is relied on and the whole picture goes up. The surface path compares against its
 * own copy of the last source, the texture path relies on the caller's row flags alone.
 */
#include "frontend/sdl/view.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "frontend/shared/textmode_render.h"

namespace {

// Looks for device nodes only, without opening a driver. The error_code keeps a missing /dev/dri
// from throwing: the loop is then skipped and the NVIDIA node decides.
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
    // glGetString answers for the current context, so this relies on r being the renderer just
    // created. With no function or no string the renderer counts as a real one.
    auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const char* s = get ? reinterpret_cast<const char*>(get(0x1F01 /* GL_RENDERER */)) : nullptr;
    return s && (std::strstr(s, "llvmpipe") || std::strstr(s, "softpipe") || std::strstr(s, "Software Rasterizer") ||
                 std::strstr(s, "SWR"));
}

// The "paused" sign: a framed box with the word in the 8 x 16 font, at 1 x.
constexpr char kPausedText[] = "Paused";
// Six letters of 8 pixels with 8 spare on each side, and one text row with 4 above and below: 64 x
// 24.
constexpr int kSignW = 6 * 8 + 16, kSignH = 16 + 8;

std::vector<uint32_t> paused_sign() {
    std::vector<uint32_t> px(static_cast<size_t>(kSignW) * kSignH, 0x202020);
    for (int x = 0; x < kSignW; ++x) px[x] = px[static_cast<size_t>(kSignH - 1) * kSignW + x] = 0xC0C0C0;
    for (int y = 0; y < kSignH; ++y) px[static_cast<size_t>(y) * kSignW] = px[static_cast<size_t>(y) * kSignW + kSignW - 1] = 0xC0C0C0;
    for (int i = 0; kPausedText[i]; ++i) {
        const uint8_t* g = cp437_glyph(static_cast<uint8_t>(kPausedText[i]));
        // The top bit of a glyph byte is its leftmost pixel. Letter i starts at x = 8 + i * 8,
        // inside the margin, so the second one starts at 16.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x)
                if (g[y] & (0x80 >> x)) px[static_cast<size_t>(4 + y) * kSignW + 8 + i * 8 + x] = 0xFFFFFF;
    }
    return px;
}

// Where the sign goes: centred near the top of the picture, at a whole
// scale that keeps it small.
PictureRect sign_rect(const PictureRect& picture) {
    // A picture 960 high gives k = 3: a sign of 192 x 72, 24 pixels below the picture's top. Below
    // 600 high k stays 1.
    const int k = std::max(1, picture.h / 300);
    PictureRect r;
    r.w = kSignW * k;
    r.h = kSignH * k;
    r.x = picture.x + (picture.w - r.w) / 2;
    r.y = picture.y + 8 * k;
    return r;
}


}  // namespace

bool View::open(const char* title, int w, int h, Uint32 flags, bool gpu_allowed, bool pixel_exact) {
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               flags | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    pixel_exact_ = pixel_exact;
    const char* forced = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    // A driver named in the hint replaces the device probe, but cannot override gpu_allowed.
    // Naming "software" leads to the window surface, not to SDL's software renderer.
    const bool want_software = !gpu_allowed || (forced ? std::strcmp(forced, "software") == 0 : !host_has_gpu());
    if (!want_software) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // A driver that was asked for by name is kept even when the CPU does its drawing.
        // Otherwise the renderer is dropped here, and the null pointer sends the code on to the
        // surface path.
        if (renderer_ && !forced && software_gl(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (!renderer_) {
        // Straight to the window system's own buffers, not through a GL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The hint above has to be set before this call, which creates the framebuffer. The black
        // fill gives the window defined contents until the first picture.
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (!surface) return false;
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        SDL_UpdateWindowSurface(window_);
        return true;
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void View::drop_textures() {
    for (SDL_Texture* t : {texture_, prescaled_, crt_tex_, sign_tex_})
        if (t) SDL_DestroyTexture(t);
    // Null pointers and zero sizes make the next present_gpu() build its textures anew.
    texture_ = prescaled_ = crt_tex_ = sign_tex_ = nullptr;
    tex_w_ = tex_h_ = pre_w_ = pre_h_ = 0;
}

// Textures belong to the renderer and the renderer to the window, so they go in that order.
// Clearing the pointers makes a second call harmless.
void View::destroy() {
    drop_textures();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    renderer_ = nullptr;
    window_ = nullptr;
}

// Window coordinates and drawable pixels differ on a high-DPI display: with a window 640 wide and
// a drawable of 1280, x = 100 becomes 200. The outputs are left untouched when this returns false.
bool View::locate(int x, int y, int w, int h, double* px, double* py, PictureRect* r) const {
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    if (renderer_)
        SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    else
        SDL_GetWindowSizeInPixels(window_, &ow, &oh);
    if (ww <= 0 || wh <= 0) return false;
    if (software()) {  // as present_surface lays it out
        ow = std::min(ow, fit_w_);
        oh = std::min(oh, fit_h_);
    }
    *px = static_cast<double>(x) * ow / ww;
    *py = static_cast<double>(y) * oh / wh;
    *r = picture_rect(ow, oh, w, h, pixel_exact_);
    return true;
}

void View::present(const uint32_t* src, int w, int h, const uint8_t* rows) {
    if (software())
        present_surface(src, w, h, rows);
    else
        present_gpu(src, w, h, rows);
}

void View::present_surface(const uint32_t* src, int w, int h, const uint8_t* rows) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    // Laid out for the part of the surface the window really shows.
    rect_ = picture_rect(std::min(surface->w, fit_w_), std::min(surface->h, fit_h_), w, h, pixel_exact_);
    // The part of the picture inside the window.
    const int x0 = std::max(0, rect_.x), y0 = std::max(0, rect_.y);
    // The picture may reach past the surface, so x0..x1 and y0..y1 hold the visible part, ends
    // excluded. With nothing visible there is nothing to draw.
    const int x1 = std::min(surface->w, rect_.x + rect_.w), y1 = std::min(surface->h, rect_.y + rect_.h);
    if (x1 <= x0 || y1 <= y0) return;
    // Any change of surface, layout or sign makes the old pixels useless. The test of w and h also
    // guards the comparison below, which needs last_src_ to have exactly this picture's size.
    if (surface != last_surface_ || surface->w != last_surface_w_ || surface->h != last_surface_h_ || w != last_w_ ||
        h != last_h_ || !(rect_ == last_rect_) || sign_ != last_sign_)
        full_ = true;
    last_sign_ = sign_;
    // Only the rows that changed since the last picture are scaled and sent.
    src_changed_.assign(static_cast<size_t>(h), 1);
    bool any = full_;
    if (!full_) {
        for (int y = 0; y < h; ++y) {
            const size_t at = static_cast<size_t>(y) * w;
            // A clear flag saves the comparison; a set one is still checked, so a row rewritten
            // with the same pixels is not scaled again.
            src_changed_[y] = (!rows || rows[y]) &&
                             std::memcmp(src + at, last_src_.data() + at, static_cast<size_t>(w) * 4) != 0;
            any |= src_changed_[y] != 0;
        }
    }
    if (!any) return;
    if (full_) {
        last_src_.assign(src, src + static_cast<size_t>(w) * h);
    } else {
        for (int y = 0; y < h; ++y)
            if (src_changed_[y])
                std::memcpy(last_src_.data() + static_cast<size_t>(y) * w, src + static_cast<size_t>(y) * w,
                            static_cast<size_t>(w) * 4);
    }
    last_surface_ = surface;
    last_surface_w_ = surface->w;
    last_surface_h_ = surface->h;
    last_w_ = w;
    last_h_ = h;
    last_rect_ = rect_;
    scaler_.configure(w, h, rect_.w, rect_.h);
    if (crt_) crt_mask_.configure(rect_.w, rect_.h, w, h);
    // Both formats hold a pixel as 32 bits with red, green and blue in the same places as the
    // source, so the scaler can write into the surface itself.
    const bool direct = surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                        surface->format->format == SDL_PIXELFORMAT_ARGB8888;
    // The scaler writes all of rect_, with no clipping, so the direct way is open only when the
    // whole rectangle lies inside the surface.
    const bool whole = x0 == rect_.x && y0 == rect_.y && x1 == rect_.x + rect_.w && y1 == rect_.y + rect_.h;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    if (full_) {  // black borders around the picture
        const SDL_Rect strips[4] = {{0, 0, surface->w, y0},
                                    {0, y1, surface->w, surface->h - y1},
                                    {0, y0, x0, y1 - y0},
                                    {x1, y0, surface->w - x1, y1 - y0}};
        for (const SDL_Rect& r : strips)
            if (r.w > 0 && r.h > 0) SDL_FillRect(surface, &r, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    auto* base = static_cast<uint8_t*>(surface->pixels);
    if (direct && whole) {
        uint32_t* top = reinterpret_cast<uint32_t*>(base + static_cast<size_t>(rect_.y) * surface->pitch) + rect_.x;
        scaler_.scale_changed(src, src_changed_.data(), top, surface->pitch / 4, dst_changed_);
        // The factors are applied in place, so only freshly scaled rows may get them: a row left
        // from the last present already has them and would be darkened twice.
        if (crt_)
            for (int y = 0; y < rect_.h; ++y)
                if (dst_changed_[static_cast<size_t>(y)]) crt_mask_.apply_row(top + static_cast<size_t>(y) * (surface->pitch / 4), y);
    } else {
        staging_.resize(static_cast<size_t>(rect_.w) * rect_.h);
        // Every row is marked, because the mask below goes over all of staging_ and must find
        // unmasked pixels there.
        std::fill(src_changed_.begin(), src_changed_.end(), 1);
        scaler_.scale_changed(src, src_changed_.data(), staging_.data(), rect_.w, dst_changed_);
        if (crt_)
            for (int y = 0; y < rect_.h; ++y) crt_mask_.apply_row(staging_.data() + static_cast<size_t>(y) * rect_.w, y);
        // Skips what is cut off at the top and left: with rect_.x = -10, x0 is 0 and each row is
        // read from its pixel 10.
        const uint32_t* from = staging_.data() + static_cast<size_t>(y0 - rect_.y) * rect_.w + (x0 - rect_.x);
        SDL_ConvertPixels(x1 - x0, y1 - y0, SDL_PIXELFORMAT_RGB888, from, rect_.w * 4, surface->format->format,
                          base + static_cast<size_t>(y0) * surface->pitch + x0 * surface->format->BytesPerPixel,
                          surface->pitch);
        // The whole visible part was rewritten, so the entire surface is sent below instead of
        // bands.
        full_ = true;
    }
    // Drawn after the picture on every pass, since rows scaled just now may have covered it. The 1
    // x image is built once and enlarged by repeating each pixel k times.
    if (sign_) {
        const PictureRect r = sign_rect(rect_);
        const int k = r.w / kSignW;
        static const std::vector<uint32_t> image = paused_sign();
        std::vector<uint32_t> big(static_cast<size_t>(r.w) * r.h);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) big[static_cast<size_t>(y) * r.w + x] = image[static_cast<size_t>(y / k) * kSignW + x / k];
        // There is no clipping here: a sign that would cross the surface's edge is left out.
        if (r.x >= 0 && r.y >= 0 && r.x + r.w <= surface->w && r.y + r.h <= surface->h)
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_RGB888, big.data(), r.w * 4, surface->format->format,
                              base + static_cast<size_t>(r.y) * surface->pitch + r.x * surface->format->BytesPerPixel,
                              surface->pitch);
        full_ = true;  // the sign's place is drawn again when it goes
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (full_) {
        SDL_UpdateWindowSurface(window_);
        full_ = false;
        return;
    }
    // The changed rows, as bands across the picture.
    update_rects_.clear();
    // Neighbouring changed rows join into one rectangle: rows 3, 4, 5 and 9 give a band of height
    // 3 at 3 and one of height 1 at 9, both moved down by rect_.y.
    for (int y = 0; y < rect_.h;) {
        if (!dst_changed_[static_cast<size_t>(y)]) {
            ++y;
            continue;
        }
        int end = y;
        while (end < rect_.h && dst_changed_[static_cast<size_t>(end)]) ++end;
        update_rects_.push_back({rect_.x, rect_.y + y, rect_.w, end - y});
        y = end;
    }
    SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(), static_cast<int>(update_rects_.size()));
}

void View::present_gpu(const uint32_t* src, int w, int h, const uint8_t* rows) {
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    rect_ = picture_rect(ow, oh, w, h, pixel_exact_);
    if (rect_.w <= 0 || rect_.h <= 0) {
        // This picture's changed rows never reached the texture, and the next call's flags may not
        // name them again, so everything must be uploaded then.
        full_ = true;  // nothing went up
        return;
    }
    const SDL_Rect dest{rect_.x, rect_.y, rect_.w, rect_.h};
    // Pixel exact takes the whole factor that fits, 4 for 320 shown at 1280, and at least 1 so
    // that a smaller picture still gets a valid texture.
    const int px = pixel_exact_ ? std::max(1, rect_.w / w) : picture_prescale(w, rect_.w);
    const int py = pixel_exact_ ? std::max(1, rect_.h / h) : picture_prescale(h, rect_.h);
    // A resize that leaves the prescale factors alone keeps the textures; only the final copy
    // changes size.
    if (!texture_ || tex_w_ != w || tex_h_ != h || pre_w_ != w * px || pre_h_ != h * py) {
        drop_textures();
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, w * px, h * py);
        // The sizes are recorded only after both textures exist, so a failure here is tried again
        // at the next present.
        if (!texture_ || !prescaled_) return;
        // Nearest keeps the pixels hard in the whole-number step; linear then smooths only the
        // remaining fraction.
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        tex_w_ = w;
        tex_h_ = h;
        pre_w_ = w * px;
        pre_h_ = h * py;
        full_ = true;
    }
    // The streaming texture keeps the last picture: only the band of changed rows goes up.
    int y0 = 0, y1 = h;
    // One band from the first to the last flagged row: flags on 10 and 50 upload 41 rows. With
    // none flagged y0 reaches h and the upload is skipped, but the picture is still drawn and
    // presented.
    if (!full_ && rows) {
        while (y0 < h && !rows[y0]) ++y0;
        while (y1 > y0 && !rows[y1 - 1]) --y1;
    }
    full_ = false;
    if (y1 > y0) {
        const SDL_Rect band{0, y0, w, y1 - y0};
        SDL_UpdateTexture(texture_, &band, src + static_cast<size_t>(y0) * w, w * 4);
    }
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    // The target must be the window again before the clear, which paints the borders black. The
    // back buffer's contents do not survive a present, so all of it is redrawn each time.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
    if (crt_) {
        int cw = 0, ch = 0;
        if (crt_tex_) SDL_QueryTexture(crt_tex_, nullptr, nullptr, &cw, &ch);
        // The mask depends on the source size too, but a new source size has already dropped this
        // texture above, so comparing the shown size is enough.
        if (!crt_tex_ || cw != rect_.w || ch != rect_.h) {
            if (crt_tex_) SDL_DestroyTexture(crt_tex_);
            crt_mask_.configure(rect_.w, rect_.h, w, h);
            std::vector<uint32_t> factors;
            crt_mask_.image(factors);
            crt_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, rect_.w, rect_.h);
            if (crt_tex_) {
                SDL_UpdateTexture(crt_tex_, nullptr, factors.data(), rect_.w * 4);
                // Multiplies the picture below by the factors, so this copy has to come after the
                // picture's.
                SDL_SetTextureBlendMode(crt_tex_, SDL_BLENDMODE_MOD);
                SDL_SetTextureScaleMode(crt_tex_, SDL_ScaleModeNearest);
            }
        }
        if (crt_tex_) SDL_RenderCopy(renderer_, crt_tex_, nullptr, &dest);
    }
    if (sign_) {
        // Made on first use at 1 x and stretched by the copy, so a change of scale needs no new
        // texture.
        if (!sign_tex_) {
            sign_tex_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, kSignW, kSignH);
            if (sign_tex_) {
                SDL_UpdateTexture(sign_tex_, nullptr, paused_sign().data(), kSignW * 4);
                SDL_SetTextureScaleMode(sign_tex_, SDL_ScaleModeNearest);
            }
        }
        const PictureRect r = sign_rect(rect_);
        const SDL_Rect at{r.x, r.y, r.w, r.h};
        if (sign_tex_) SDL_RenderCopy(renderer_, sign_tex_, nullptr, &at);
    }
    SDL_RenderPresent(renderer_);  // waits for the display's refresh
}
