// The command interpreter behind the DOS shell: a host shell on a
// pseudo-terminal whose screen is drawn into text page 0 (B800h), so it shows
// in the program's own window; the player's typing comes from the BIOS key
// buffer, so every front end drives it the same way.
//
//   BIOS key buffer --keys--> vterm keyboard --bytes--> pty master --> shell
//   shell --> pty master --bytes--> vterm screen --cells--> B800h + text cursor
//
// Headless runs wait for the shell to answer each key (and to print its
// first prompt) before machine time goes on, so what a script sees at a tick
// does not depend on the host's speed.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The run-time library's system(): starts the interpreter named by COMSPEC,
// else SHELL, else /bin/sh. "command" (the interpreter's own name) or null
// runs it interactively until it exits; any other text runs as its -c
// command. PROMPT in the environment becomes its prompt (terminal_prompt).
// Returns its exit status, or -1 when it cannot be started.
int terminal_system(const char* command);
// At the program's end: the running shell's processes are hung up.
void terminal_stop();
// How many times the interpreter was asked for since power-on: what it showed
// came from the host, so such a run cannot be played again from its input.
unsigned terminal_runs();
// Power-on state: no run yet.
void terminal_reset();

// PROMPT's codes for a POSIX shell: $p the directory, $g ">", $l "<", $b "|",
// $q "=", $_ a line break, $$ "$", $n the drive letter, $e Esc, $h backspace;
// other codes show nothing. The literal text goes into variables that the
// prompt only refers to, so no shell reads any of it as code.
struct TerminalPrompt {
    std::string ps1;
    std::vector<std::pair<std::string, std::string>> variables;  // name, value
};
TerminalPrompt terminal_prompt(const char* dos_prompt, char drive_letter);

// CP437 character for a Unicode code point ('?' when it has none), and back.
unsigned char terminal_cp437(unsigned int codepoint);
unsigned int terminal_unicode(unsigned char cp437);
