// The page functions the C++ side calls (see web_bridge.h). Each reaches
// the worker script's object on the module, Module.page.
#include "frontend/web/web_bridge.h"

#include <emscripten.h>

// handleSleep unwinds the C++ stack and rewinds it when wake is called, so the program stays
// suspended until the page's side calls wake.
EM_JS(void, page_yield_js, (int ms), {
    Asyncify.handleSleep(function(wake) { Module.page.yield(ms, wake); });
});
// Pointers reach JavaScript as plain numbers, offsets into the module's memory.
EM_JS(void, page_present_js, (const uint32_t* rgba, int src_w, int src_h, int band_y, int band_h, int sx, int sy, int x, int y, int w, int h), {
    Module.page.present(rgba, src_w, src_h, band_y, band_h, sx, sy, x, y, w, h);
});
// The count is in floats, not bytes. The sender reuses its buffer for the next block, so the
// samples hold only until then.
EM_JS(void, page_audio_js, (const float* samples, int count), { Module.page.audio(samples, count); });
EM_JS(void, page_store_file_js, (const char* path), { Module.page.storeFile(UTF8ToString(path)); });
// 0 once the lock is held and the file is the newest stored; else how long another tab held it (ms).
EM_JS(int, page_lock_js, (const char* path), {
    const name = UTF8ToString(path);
    return Asyncify.handleSleep(function(wake) { Module.page.lock(name, wake); });
});
EM_JS(void, page_unlock_js, (), { Module.page.unlock(); });
EM_JS(void, page_bios_keys_js, (int on), { Module.page.biosKeys(on); });
// The size is in UTF-8 bytes, not characters, with one more for the terminator that stringToUTF8
// writes.
EM_JS(int, page_pad_text_size_js, (), { return lengthBytesUTF8(Module.page.padText()) + 1; });
EM_JS(void, page_pad_text_js, (char* out, int size), { stringToUTF8(Module.page.padText(), out, size); });
EM_JS(void, page_pad_layout_js, (const char* layout, const char* errors), {
    Module.page.padLayout(UTF8ToString(layout), UTF8ToString(errors));
});
EM_JS(void, page_progress_js, (uint32_t tick, uint32_t end_tick), { Module.page.progress(tick, end_tick); });

// The web_* exports can run while the stack is suspended, so queued input and the hidden or paused
// state may have changed on return.
void page_yield(int ms) { page_yield_js(ms); }
void page_present(const uint32_t* rgba, int src_w, int src_h, int band_y, int band_h, int sx, int sy, int x, int y,
                  int w, int h) {
    page_present_js(rgba, src_w, src_h, band_y, band_h, sx, sy, x, y, w, h);
}
void page_audio(const float* samples, int count) { page_audio_js(samples, count); }
void page_store_file(const std::string& path) { page_store_file_js(path.c_str()); }
bool page_lock(const std::string& path, std::string& why) {
    // This suspends the program like a yield. Any result but 0 means the lock was not obtained,
    // and the number goes into the message.
    const int waited_ms = page_lock_js(path.c_str());
    if (waited_ms == 0) return true;
    why = "another tab of the page has been saving it for " + std::to_string(waited_ms) + " ms";
    return false;
}
void page_unlock() { page_unlock_js(); }
void page_progress(uint32_t tick, uint32_t end_tick) { page_progress_js(tick, end_tick); }
double page_now_ms() { return emscripten_get_now(); }
void page_bios_keys(bool on) { page_bios_keys_js(on ? 1 : 0); }
std::string page_pad_text() {
    // Neither of the two calls yields, so no page message is handled between measuring and
    // copying.
    std::string text(static_cast<size_t>(page_pad_text_size_js()), '\0');
    page_pad_text_js(text.data(), static_cast<int>(text.size()));
    // Cuts off the terminator: an empty text is measured as 1 byte and ends as an empty string.
    text.resize(text.find('\0'));
    return text;
}
void page_pad_layout(const std::string& layout, const std::string& errors) {
    // The pointers need to last only for the call, as UTF8ToString makes JavaScript strings of
    // both texts first.
    page_pad_layout_js(layout.c_str(), errors.c_str());
}
