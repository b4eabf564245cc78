/*
 * Turns the argument list into a HackSwitches in one pass from left to right, and builds the text
 * for --help. An argument matches a switch as a whole and case for case, and a switch that takes a
 * value consumes the argument after it, even one that looks like a switch. Nothing is printed or
 * ended here: a missing window id or a refused speed is recorded in the result.
 */
#include "host/sdl/hack_switches.h"

#include <cstring>
#include <initializer_list>

namespace {

bool is_one_of(const char* argument, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::strcmp(argument, name) == 0) return true;
  return false;
}

}  // namespace

HackSwitches read_hack_switches(int count, const char* const* arguments) {
  HackSwitches switches;
  for (int i = 0; i < count; ++i) {
    const char* argument = arguments[i];
    // Taken before this argument is matched, so the first of the two shuts out the other: after
    // --version, --help leaves help false.
    const bool answered = switches.help || switches.version;
    if (is_one_of(argument, {"--help", "-help", "-h"})) {
      // A repeated --help finds `answered` true; without the old value in the or, it would clear
      // the flag.
      switches.help = switches.help || !answered;
    } else if (is_one_of(argument, {"--version", "-version"})) {
      switches.version = switches.version || !answered;
    } else if (is_one_of(argument, {"-root", "--root"})) {
      switches.root = true;
    } else if (is_one_of(argument, {"-window-id", "--window-id"})) {
      // Has to come before the next line moves i: with -window-id 7 alone, i is 0 and count 2, but
      // after ++i the test would hold.
      switches.window_id_missing = i + 1 == count;
      switches.window_id = i + 1 < count ? arguments[++i] : nullptr;
    } else if (is_one_of(argument, {"--speed", "-speed"})) {
      const char* text = i + 1 < count ? arguments[++i] : "";
      // Each --speed settles refused_speed afresh: fast and then 0.75 ends with it null and speed
      // 750.
      switches.refused_speed = parse_speed(text, switches.speed) ? nullptr : text;
    }
  }
  return switches;
}

std::string usage_text(const char* program) {
  const std::string name = program;
  return "usage: " + name +
         " [-root] [-window-id ID] [--speed S]\n"
         "       " +
         name +
         " --help | --version\n"
         "Shows the effect in a window of its own. As a screensaver hack it draws into the window\n"
         "that XSCREENSAVER_WINDOW or -window-id names (decimal, or hexadecimal after 0x), and with\n"
         "-root alone on the root window; other switches are ignored. --speed S shows the same\n"
         "frames at S times the rate (above 0, at most 1): the effect flashes, and 0.5 is calmer.\n"
         "\n"
         "keys:\n"
         "  Esc                 leave the effect\n"
         "  Alt+Enter, F11      toggle full screen\n"
         "  F12, Print Screen   save the picture as seen, 4:3, as " +
         name +
         "-FRAME.png in the pictures folder\n"
         "  Shift+F12, Shift+Print Screen\n"
         "                      save the exact 320x200 frame there as " +
         name +
         "-FRAME-320x200.png\n"
         "  (many desktops keep Print Screen for their own screenshots; F12 always reaches the effect)\n"
         "\n"
         "exit codes:\n"
         "  0    Esc, the window closed, SIGINT, SIGTERM or SIGHUP, or the window it was given destroyed;\n"
         "       as a hack SIGTERM ends it by that signal instead, after the same tidy end\n"
         "  1    no window can be opened, the display went away, or --speed is no speed; one line on\n"
         "       standard error says why\n"
         "  203  no memory for a map: \"Runtime error 203 at SSSS:OOOO.\" on standard output\n"
         "  255  the variable 87 declares no floating-point unit\n";
}
