// Input events into the PC's devices, and as script commands (console.h).
// Apart from the console itself, so that a front end that runs the game its
// own way (the browser edition) shares it too.
#include "frontend/shared/console.h"

#include "platform/gameport.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"

void console_apply(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::Key: keyboard_key(e.key, e.down); break;
        case K::MouseMove: mouse_device_move(e.a, e.b); break;
        case K::MouseButton: mouse_device_button(e.a, e.down); break;
        case K::Stick: gameport_set_stick(true, e.a, e.b); break;
        case K::StickGone:
            gameport_set_button(1, false);
            gameport_set_button(2, false);
            gameport_set_stick(false, 50, 50);
            break;
        case K::StickButton: gameport_set_button(e.a, e.down); break;
        case K::ReleaseAll: keyboard_release_all(); break;
        case K::Shot: break;
        case K::Quit: machine_request_quit(); break;
    }
}

bool console_script_command(const InputEvent& e, ScriptCommand& cmd) {
    using K = InputEvent::Kind;
    cmd.a = e.a;
    cmd.b = e.b;
    switch (e.kind) {
        case K::Key:
            if (!script_key_name(e.key)) return false;
            cmd.op = e.down ? ScriptOp::KeyDown : ScriptOp::KeyUp;
            cmd.key = e.key;
            return true;
        case K::MouseMove: cmd.op = ScriptOp::Mouse; return true;
        case K::MouseButton: cmd.op = e.down ? ScriptOp::MouseDown : ScriptOp::MouseUp; return true;
        case K::Stick: cmd.op = ScriptOp::Joy; return true;
        case K::StickButton: cmd.op = e.down ? ScriptOp::JoyDown : ScriptOp::JoyUp; return true;
        case K::Quit: cmd.op = ScriptOp::Quit; return true;
        case K::StickGone:
        case K::ReleaseAll:
        case K::Shot: return false;
    }
    return false;
}
