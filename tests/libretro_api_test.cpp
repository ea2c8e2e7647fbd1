// The core's own declarations of the libretro API against the published
// values: the numbers of the commands, devices and keys it uses, and the
// layouts of the records it shares with a front end (x86-64 and other LP64).
#include "frontend/libretro/libretro_api.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// The offsets and sizes below count 8 bytes for a pointer, so a build with 4-byte pointers stops
// here with a clear message before the layout checks confuse the reader.
static_assert(sizeof(void*) == 8, "the layouts below are LP64's");
// Three 8-byte slots fill bytes 0 to 23, the two flags take bytes 24 and 25, and the end is padded
// to 32 to keep the pointers aligned.
static_assert(sizeof(lr::SystemInfo) == 32 && offsetof(lr::SystemInfo, valid_extensions) == 16 &&
              offsetof(lr::SystemInfo, need_fullpath) == 24 && offsetof(lr::SystemInfo, block_extract) == 25);
// Four 4-byte values come before the ratio, and with nothing wider than 4 bytes the record ends at
// 20 without padding.
static_assert(sizeof(lr::GameGeometry) == 20 && offsetof(lr::GameGeometry, aspect_ratio) == 16);
static_assert(sizeof(lr::SystemTiming) == 16 && offsetof(lr::SystemTiming, sample_rate) == 8);
// The geometry ends at 20, but the timing's 8-byte members need alignment, so 4 bytes of padding
// put it at 24; 24 + 16 gives 40.
static_assert(sizeof(lr::SystemAvInfo) == 40 && offsetof(lr::SystemAvInfo, timing) == 24);
static_assert(sizeof(lr::GameInfo) == 32 && offsetof(lr::GameInfo, size) == 16 && offsetof(lr::GameInfo, meta) == 24);
// The id is the last of four 4-byte numbers, so the pointer after it already falls on a multiple
// of 8.
static_assert(sizeof(lr::InputDescriptor) == 24 && offsetof(lr::InputDescriptor, id) == 12 &&
              offsetof(lr::InputDescriptor, description) == 16);
static_assert(sizeof(lr::Variable) == 16 && offsetof(lr::Variable, value) == 8);
static_assert(sizeof(lr::KeyboardCallback) == 8 && sizeof(lr::LogCallback) == 8);
static_assert(sizeof(lr::CoreOptionValue) == 16 && sizeof(lr::CoreOptionV2Category) == 24);
// Six pointers take 48 bytes. The values are stored inside the record, not behind a pointer: 128 *
// 16 = 2048 bytes put the default at 2096 and the end at 2104. Changing the array's length would
// move the default and the start of each later definition in an array.
static_assert(offsetof(lr::CoreOptionV2Definition, category_key) == 40 &&
              offsetof(lr::CoreOptionV2Definition, values) == 48 &&
              offsetof(lr::CoreOptionV2Definition, default_value) == 48 + 128 * 16 &&
              sizeof(lr::CoreOptionV2Definition) == 48 + 128 * 16 + 8);
static_assert(sizeof(lr::CoreOptionsV2) == 16 && offsetof(lr::CoreOptionsV2, definitions) == 8);
// A C++ compiler may choose an enum's underlying type, while the other side of the C interface
// reads these as int-sized.
static_assert(sizeof(lr::PixelFormat) == sizeof(int) && sizeof(lr::LogLevel) == sizeof(int));

TEST(LibretroApi, TheNumbersAreThePublishedOnes) {
    struct Case {
        const char* name;
        // The second number is typed in by hand and not taken from the header, so a wrong constant
        // there can't agree with itself.
        unsigned ours, published;
    };
    // Some runs are checked at their ends: Up 4 and Right 7, L 10 and R3 15, F1 282 and F12 293. A
    // constant added between them needs its own row to be compared.
    const Case cases[] = {
        {"RETRO_API_VERSION", lr::kApiVersion, 1},
        {"RETRO_ENVIRONMENT_GET_CAN_DUPE", lr::kEnvGetCanDupe, 3},
        {"RETRO_ENVIRONMENT_SHUTDOWN", lr::kEnvShutdown, 7},
        {"RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY", lr::kEnvGetSystemDirectory, 9},
        {"RETRO_ENVIRONMENT_SET_PIXEL_FORMAT", lr::kEnvSetPixelFormat, 10},
        {"RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS", lr::kEnvSetInputDescriptors, 11},
        {"RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK", lr::kEnvSetKeyboardCallback, 12},
        {"RETRO_ENVIRONMENT_GET_VARIABLE", lr::kEnvGetVariable, 15},
        {"RETRO_ENVIRONMENT_SET_VARIABLES", lr::kEnvSetVariables, 16},
        {"RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE", lr::kEnvGetVariableUpdate, 17},
        {"RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME", lr::kEnvSetSupportNoGame, 18},
        {"RETRO_ENVIRONMENT_GET_LOG_INTERFACE", lr::kEnvGetLogInterface, 27},
        {"RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY", lr::kEnvGetSaveDirectory, 31},
        {"RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION", lr::kEnvGetCoreOptionsVersion, 52},
        {"RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2", lr::kEnvSetCoreOptionsV2, 67},
        {"RETRO_NUM_CORE_OPTION_VALUES_MAX", unsigned(lr::kCoreOptionValuesMax), 128},
        {"RETRO_PIXEL_FORMAT_XRGB8888", unsigned(lr::kPixelXRGB8888), 1},
        {"RETRO_DEVICE_JOYPAD", lr::kDeviceJoypad, 1},
        {"RETRO_DEVICE_MOUSE", lr::kDeviceMouse, 2},
        {"RETRO_DEVICE_KEYBOARD", lr::kDeviceKeyboard, 3},
        {"RETRO_DEVICE_ANALOG", lr::kDeviceAnalog, 5},
        {"RETRO_DEVICE_ID_JOYPAD_B", lr::kJoyB, 0},
        {"RETRO_DEVICE_ID_JOYPAD_Y", lr::kJoyY, 1},
        {"RETRO_DEVICE_ID_JOYPAD_SELECT", lr::kJoySelect, 2},
        {"RETRO_DEVICE_ID_JOYPAD_START", lr::kJoyStart, 3},
        {"RETRO_DEVICE_ID_JOYPAD_UP", lr::kJoyUp, 4},
        {"RETRO_DEVICE_ID_JOYPAD_RIGHT", lr::kJoyRight, 7},
        {"RETRO_DEVICE_ID_JOYPAD_A", lr::kJoyA, 8},
        {"RETRO_DEVICE_ID_JOYPAD_X", lr::kJoyX, 9},
        {"RETRO_DEVICE_ID_JOYPAD_L", lr::kJoyL, 10},
        {"RETRO_DEVICE_ID_JOYPAD_R3", lr::kJoyR3, 15},
        {"RETRO_DEVICE_INDEX_ANALOG_LEFT", lr::kAnalogLeft, 0},
        {"RETRO_DEVICE_ID_ANALOG_Y", lr::kAnalogY, 1},
        {"RETRO_DEVICE_ID_MOUSE_LEFT", lr::kMouseLeft, 2},
        {"RETRO_DEVICE_ID_MOUSE_RIGHT", lr::kMouseRight, 3},
        {"RETROK_RETURN", lr::kKeyReturn, 13},
        {"RETROK_ESCAPE", lr::kKeyEscape, 27},
        {"RETROK_a", lr::kKeyA, 97},
        {"RETROK_DELETE", lr::kKeyDelete, 127},
        {"RETROK_KP0", lr::kKeyKp0, 256},
        {"RETROK_KP_ENTER", lr::kKeyKpEnter, 271},
        {"RETROK_UP", lr::kKeyUp, 273},
        {"RETROK_LEFT", lr::kKeyLeft, 276},
        {"RETROK_PAGEDOWN", lr::kKeyPageDown, 281},
        {"RETROK_F1", lr::kKeyF1, 282},
        {"RETROK_F12", lr::kKeyF12, 293},
        {"RETROK_NUMLOCK", lr::kKeyNumLock, 300},
        {"RETROK_SCROLLOCK", lr::kKeyScrollLock, 302},
        {"RETROK_LSHIFT", lr::kKeyLShift, 304},
        {"RETROK_RCTRL", lr::kKeyRCtrl, 305},
        {"RETROK_LALT", lr::kKeyLAlt, 308},
        {"RETRO_LOG_WARN", unsigned(lr::kLogWarn), 2},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports each wrong number under its
    // published name.
    for (const Case& c : cases) EXPECT_EQ(c.ours, c.published) << c.name;
}

}  // namespace
