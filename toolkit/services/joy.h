// The analogue joystick on the game port.
#pragma once
#include <cstdint>

extern uint16_t JoyPort;
extern uint16_t JoyCounts[2];      // X, Y: loop passes until each axis bit dropped
extern uint16_t JoyButtons;        // bit 4 button 1, bit 5 button 2; 0 = pressed
extern int16_t JoyCalibration[6];  // X min, X max, Y min, Y max, X scale, Y scale
extern int16_t JoyX, JoyY;         // 0 (left, up) .. 100 (right, down)

void joy_reset();   // power-on state: port 201h, default calibration, not set up
void joy_init();
void joy_sample();
void joy_read();
void joy_calibrate();
void joy_calibration_screen();
