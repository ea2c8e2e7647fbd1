// 8250/16550-style UARTs at the COM bases of the BIOS data area. A COM port
// exists only when the machine configuration maps it to a host endpoint:
// "pty" opens a pseudo-terminal (its name is printed at start) and "tcp:PORT"
// listens on 127.0.0.1:PORT and sends to every connected client.
#pragma once
#include <cstdint>

constexpr uint16_t kComBase[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

void uart_reset();                                   // closes endpoints, opens configured ones
bool uart_owns_port(uint16_t port);
uint8_t uart_inp(uint16_t port);
void uart_outp(uint16_t port, uint8_t value);

// For tests: the registers of COM n (1..4), 0 when absent.
uint16_t uart_divisor(int com);                      // last divisor latched
uint8_t uart_line_control(int com);
uint8_t uart_modem_control(int com);
