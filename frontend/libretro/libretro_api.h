// The libretro API (version 1) as this core uses it: the numbers, records and
// entry points a front end of that ecosystem expects, declared here from the
// API's published description. Only what the core reads or sets is here;
// tests/libretro_api_test.cpp holds the numbers and layouts to the published ones.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lr {

constexpr unsigned kApiVersion = 1;

// Environment commands (retro_environment_t's first argument).
enum Env : unsigned {
    kEnvGetCanDupe = 3,              // bool*: a NULL frame repeats the last one
    kEnvShutdown = 7,                // NULL: the core asks to be closed
    kEnvGetSystemDirectory = 9,      // const char**
    kEnvSetPixelFormat = 10,         // const PixelFormat*
    kEnvSetInputDescriptors = 11,    // const InputDescriptor*, ended by a null description
    kEnvSetKeyboardCallback = 12,    // const KeyboardCallback*
    kEnvGetVariable = 15,            // Variable*: key in, value out
    kEnvSetVariables = 16,           // const Variable*: "Description; first|second|..."
    kEnvGetVariableUpdate = 17,      // bool*
    kEnvSetSupportNoGame = 18,       // const bool*
    kEnvGetLogInterface = 27,        // LogCallback*
    kEnvGetSaveDirectory = 31,       // const char**
    kEnvGetCoreOptionsVersion = 52,  // unsigned*
    kEnvSetCoreOptionsV2 = 67,       // const CoreOptionsV2*
};

enum PixelFormat : int { kPixel0RGB1555 = 0, kPixelXRGB8888 = 1, kPixelRGB565 = 2 };

enum Device : unsigned { kDeviceNone = 0, kDeviceJoypad = 1, kDeviceMouse = 2, kDeviceKeyboard = 3, kDeviceAnalog = 5 };

// RETRO_DEVICE_JOYPAD buttons; B is the bottom face button, A the right one,
// Y the left, X the top.
enum JoypadId : unsigned {
    kJoyB = 0, kJoyY = 1, kJoySelect = 2, kJoyStart = 3, kJoyUp = 4, kJoyDown = 5, kJoyLeft = 6, kJoyRight = 7,
    kJoyA = 8, kJoyX = 9, kJoyL = 10, kJoyR = 11, kJoyL2 = 12, kJoyR2 = 13, kJoyL3 = 14, kJoyR3 = 15,
    kJoyMask = 256,  // all buttons at once as bits, where the front end offers it
};
enum AnalogIndex : unsigned { kAnalogLeft = 0, kAnalogRight = 1 };
enum AnalogId : unsigned { kAnalogX = 0, kAnalogY = 1 };
enum MouseId : unsigned { kMouseX = 0, kMouseY = 1, kMouseLeft = 2, kMouseRight = 3 };

// Keyboard codes of the keyboard callback (the printable ones are their ASCII).
enum Key : unsigned {
    kKeyBackspace = 8, kKeyTab = 9, kKeyReturn = 13, kKeyPause = 19, kKeyEscape = 27, kKeySpace = 32,
    kKeyQuote = 39, kKeyComma = 44, kKeyMinus = 45, kKeyPeriod = 46, kKeySlash = 47, kKey0 = 48, kKey9 = 57,
    kKeySemicolon = 59, kKeyEquals = 61, kKeyLeftBracket = 91, kKeyBackslash = 92, kKeyRightBracket = 93,
    kKeyBackquote = 96, kKeyA = 97, kKeyZ = 122, kKeyDelete = 127,
    kKeyKp0 = 256, kKeyKp9 = 265, kKeyKpPeriod = 266, kKeyKpDivide = 267, kKeyKpMultiply = 268,
    kKeyKpMinus = 269, kKeyKpPlus = 270, kKeyKpEnter = 271,
    kKeyUp = 273, kKeyDown = 274, kKeyRight = 275, kKeyLeft = 276, kKeyInsert = 277, kKeyHome = 278,
    kKeyEnd = 279, kKeyPageUp = 280, kKeyPageDown = 281, kKeyF1 = 282, kKeyF12 = 293,
    kKeyNumLock = 300, kKeyCapsLock = 301, kKeyScrollLock = 302, kKeyRShift = 303, kKeyLShift = 304,
    kKeyRCtrl = 305, kKeyLCtrl = 306, kKeyRAlt = 307, kKeyLAlt = 308,
};

enum LogLevel : int { kLogDebug = 0, kLogInfo = 1, kLogWarn = 2, kLogError = 3 };

struct SystemInfo {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions;
    bool need_fullpath;
    bool block_extract;
};

struct GameGeometry {
    unsigned base_width, base_height;
    unsigned max_width, max_height;
    float aspect_ratio;
};

struct SystemTiming {
    double fps;
    double sample_rate;
};

struct SystemAvInfo {
    GameGeometry geometry;
    SystemTiming timing;
};

struct GameInfo {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

struct InputDescriptor {
    unsigned port, device, index, id;
    const char* description;
};

struct Variable {
    const char* key;
    const char* value;
};

using KeyboardEvent = void (*)(bool down, unsigned keycode, uint32_t character, uint16_t modifiers);
struct KeyboardCallback {
    KeyboardEvent callback;
};

using LogPrintf = void (*)(LogLevel level, const char* format, ...);
struct LogCallback {
    LogPrintf log;
};

constexpr int kCoreOptionValuesMax = 128;
struct CoreOptionValue {
    const char* value;
    const char* label;
};
struct CoreOptionV2Category {
    const char* key;
    const char* desc;
    const char* info;
};
struct CoreOptionV2Definition {
    const char* key;
    const char* desc;
    const char* desc_categorized;
    const char* info;
    const char* info_categorized;
    const char* category_key;
    CoreOptionValue values[kCoreOptionValuesMax];
    const char* default_value;
};
struct CoreOptionsV2 {
    CoreOptionV2Category* categories;
    CoreOptionV2Definition* definitions;
};

using EnvironmentFn = bool (*)(unsigned cmd, void* data);
using VideoRefreshFn = void (*)(const void* data, unsigned width, unsigned height, size_t pitch);
using AudioSampleFn = void (*)(int16_t left, int16_t right);
using AudioSampleBatchFn = size_t (*)(const int16_t* data, size_t frames);
using InputPollFn = void (*)();
using InputStateFn = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

}  // namespace lr

// The entry points a front end looks up by name.
#define ZVK_RETRO_API extern "C" __attribute__((visibility("default")))
ZVK_RETRO_API void retro_set_environment(lr::EnvironmentFn);
ZVK_RETRO_API void retro_set_video_refresh(lr::VideoRefreshFn);
ZVK_RETRO_API void retro_set_audio_sample(lr::AudioSampleFn);
ZVK_RETRO_API void retro_set_audio_sample_batch(lr::AudioSampleBatchFn);
ZVK_RETRO_API void retro_set_input_poll(lr::InputPollFn);
ZVK_RETRO_API void retro_set_input_state(lr::InputStateFn);
ZVK_RETRO_API void retro_init(void);
ZVK_RETRO_API void retro_deinit(void);
ZVK_RETRO_API unsigned retro_api_version(void);
ZVK_RETRO_API void retro_get_system_info(lr::SystemInfo* info);
ZVK_RETRO_API void retro_get_system_av_info(lr::SystemAvInfo* info);
ZVK_RETRO_API void retro_set_controller_port_device(unsigned port, unsigned device);
ZVK_RETRO_API void retro_reset(void);
ZVK_RETRO_API void retro_run(void);
ZVK_RETRO_API size_t retro_serialize_size(void);
ZVK_RETRO_API bool retro_serialize(void* data, size_t size);
ZVK_RETRO_API bool retro_unserialize(const void* data, size_t size);
ZVK_RETRO_API void retro_cheat_reset(void);
ZVK_RETRO_API void retro_cheat_set(unsigned index, bool enabled, const char* code);
ZVK_RETRO_API bool retro_load_game(const lr::GameInfo* game);
ZVK_RETRO_API bool retro_load_game_special(unsigned game_type, const lr::GameInfo* info, size_t num_info);
ZVK_RETRO_API void retro_unload_game(void);
ZVK_RETRO_API unsigned retro_get_region(void);
ZVK_RETRO_API void* retro_get_memory_data(unsigned id);
ZVK_RETRO_API size_t retro_get_memory_size(unsigned id);
