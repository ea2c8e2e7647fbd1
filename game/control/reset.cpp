// The power-on state of the whole program: the machine's devices, then every
// toolkit module, then every game module, each by its own reset.
#include "game/control/game.h"
#include "toolkit/display/ab.h"
#include "toolkit/display/brk.h"
#include "toolkit/display/dbg.h"
#include "toolkit/display/kbd.h"
#include "toolkit/display/tick.h"
#include "toolkit/display/vgapal.h"
#include "toolkit/display/vgaprn.h"
#include "toolkit/display/vgazip.h"
#include "toolkit/services/emm.h"
#include "toolkit/services/filevue.h"
#include "toolkit/services/hisc.h"
#include "toolkit/services/joy.h"
#include "toolkit/services/mouse.h"
#include "toolkit/services/shell.h"

void zvk_reset(const MachineConfig& config) {
    machine_start(config);

    ab_reset();
    brk_reset();
    dbg_reset();
    kbd_reset();
    tick_reset();
    vgapal_reset();
    vgaprn_reset();
    vgazip_reset();
    emm_reset();
    filevue_reset();
    hisc_reset();
    hisc_screen_reset();
    joy_reset();
    mouse_reset();
    shell_reset();

    playfieldreset();
    particlesreset();
    scannerreset();
    terrainreset();
    aliensreset();
    humansreset();
    gamereset();
    frameloopreset();
    lasersreset();
    shipreset();
    soundsreset();
    wavesreset();
}
