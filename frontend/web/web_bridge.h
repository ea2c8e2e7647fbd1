// The JavaScript side of the browser front end, as the C++ side calls it
// (the functions live in the worker script, zarvok-worker.js, on the module).
#pragma once
#include <cstdint>
#include <string>

// Hands control to the browser for at least ms milliseconds (0: only as long
// as the events waiting need; < 0: until the page sends a message), then
// resumes here (Asyncify). Any message from the page ends the wait early.
void page_yield(int ms);
// Shows a src_w x src_h picture of RGBA pixels, of which rows band_y ..
// band_y + band_h - 1 are given (the others are as shown before): repeated
// sx x sy times, then smoothly scaled into the rectangle (device pixels of the
// page's picture area).
void page_present(const uint32_t* rgba, int src_w, int src_h, int band_y, int band_h, int sx, int sy, int x, int y,
                  int w, int h);
// Hands samples (-1..1) to the audio worklet.
void page_audio(const float* samples, int count);
// A file was committed (the hall of fame): store it in the browser.
void page_store_file(const std::string& path);
// Takes the lock the page's tabs share for their files and brings path up to
// date from the browser's storage, so that a save re-reads what another tab
// stored; false, with why, when another tab keeps the lock too long.
bool page_lock(const std::string& path, std::string& why);
// Gives the lock back once what was stored under it is in the browser.
void page_unlock();
// Deterministic run: ticks done of the end tick (0 when none).
void page_progress(uint32_t tick, uint32_t end_tick);
// Wall time of the page, in milliseconds (performance.now()).
double page_now_ms();
// The game now reads keys through the BIOS (a menu, a typed field) or not
// (play, with its own keyboard handler): the page's touch controls bring up
// the device's keyboard for the first.
void page_bios_keys(bool on);
// The player's gamepad layout as the page keeps it ("pad = BUTTON KEY" lines).
std::string page_pad_text();
// Tells the page the layout in use, as table text, and what was wrong with its
// lines (one a line, "" when nothing).
void page_pad_layout(const std::string& layout, const std::string& errors);
