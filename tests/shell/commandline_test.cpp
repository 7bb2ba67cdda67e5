/*
 * Checks how the shell reads its command line and the texts it shows. parseCommandLine returns a
 * RunMode and writes the parent handle through its third argument. readCommandLine returns a
 * CommandLine that also keeps the raw window text, an invalid flag, help and root flags, locker
 * options and any option error. joinCommandLine rebuilds a line from argv, and its result is fed
 * back to parseCommandLine. getTextForError and loadString supply the error and status texts.
 * Every table-driven test tags each failure with its input line or id.
 */
#include "shell/commandline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "shell/strings.h"

using platform::handleOf;
using platform::HWND;

// Switch letters match in either case, and '-' counts as '/'. An unknown switch or a bare '/'
// gives full mode. A handle may follow after a space or a colon, and /t ignores it. Decimal
// handles keep the low 32 bits of any number that fits in 64 bits, signed or unsigned. For
// example, 4294971956 is 2^32 + 0x1234 and gives 0x1234. 18446744071562072628 is 2^64 -
// 2147478988, the same bits as -2147478988, and gives 0x80001234. -9223372036854775808 fits, but
// its low 32 bits are zero, so it gives a null handle.
TEST(CommandLine, SwitchesAndHandles) {
  struct Case {
    const char* line;
    const char* module;
    RunMode mode;
    HWND parent;
  } cases[] = {
      {"aquaveil /s", "/bin/aquaveil", RunMode::full, {}},
      {"aquaveil -S", "/bin/aquaveil", RunMode::full, {}},
      {"aquaveil /x", "/bin/aquaveil", RunMode::full, {}},
      {"aquaveil /", "/bin/aquaveil", RunMode::full, {}},
      {"aquaveil /p 1234", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(1234)},
      {"aquaveil /p:1234", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(1234)},
      {"aquaveil /P", "/bin/aquaveil", RunMode::preview, {}},
      {"aquaveil /c:5678", "/bin/aquaveil", RunMode::configure, handleOf<HWND>(5678)},
      {"aquaveil /c", "/bin/aquaveil", RunMode::configure, {}},
      {"aquaveil /a 99", "/bin/aquaveil", RunMode::passwordChange, handleOf<HWND>(99)},
      {"aquaveil /t", "/bin/aquaveil", RunMode::test, {}},
      {"aquaveil /t 55", "/bin/aquaveil", RunMode::test, {}},
      // Text before the switch is ignored.
      {"aquaveil foo /p 12", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(12)},
      // A quoted program path is skipped whole, '/' and '-' inside it included.
      {"\"/opt/my-saver/a b/aquaveil\" /p 7", "/opt/my-saver/a b/aquaveil", RunMode::preview, handleOf<HWND>(7)},
      {"\"/opt/my-saver/a b/aquaveil.scr\"", "/opt/my-saver/a b/aquaveil.scr", RunMode::configure, {}},
      // No switch: the program's extension decides.
      {"Lumenmere.scr", "C:\\x\\Lumenmere.scr", RunMode::configure, {}},
      {"Lumenmere.SCR", "Lumenmere.SCR", RunMode::configure, {}},
      {"Lumenmere.exe", "Lumenmere.exe", RunMode::test, {}},
      {"aquaveil", "/usr/bin/aquaveil", RunMode::test, {}},
      // A '.' in a directory name is no extension.
      {"aquaveil", "/home/u/my.saver/aquaveil", RunMode::test, {}},
      {"", "", RunMode::test, {}},
      // A number far too long for a handle gives none.
      {"aquaveil /p 99999999999999999999", "/bin/aquaveil", RunMode::preview, {}},
      // A handle's 32 significant bits, however a 32- or 64-bit control
      // panel printed it: unsigned, signed, or sign-extended to 64 bits.
      {"aquaveil /p 4294967295", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0xFFFFFFFFu)},
      {"aquaveil /p -1", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0xFFFFFFFFu)},
      {"aquaveil /p -2147478988", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0x80001234u)},
      {"aquaveil /p:-2147478988", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0x80001234u)},
      {"aquaveil /p 18446744071562072628", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0x80001234u)},
      {"aquaveil /p 18446744073709551615", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0xFFFFFFFFu)},
      {"aquaveil /p 4294971956", "/bin/aquaveil", RunMode::preview, handleOf<HWND>(0x1234u)},
      {"aquaveil /p -9223372036854775808", "/bin/aquaveil", RunMode::preview, {}},
      // Beyond what 64 bits print.
      {"aquaveil /p 18446744073709551616", "/bin/aquaveil", RunMode::preview, {}},
      {"aquaveil /p -9223372036854775809", "/bin/aquaveil", RunMode::preview, {}},
  };
  // Each case reads the line against its own module path. With no switch, a module ending in .scr
  // in either case gives configure, and any other module gives test.
  for (const Case& c : cases) {
    // The parent starts non-null, so a case expecting {} shows that parseCommandLine clears the
    // handle instead of leaving it untouched.
    HWND parent = handleOf<HWND>(12345);
    EXPECT_EQ(parseCommandLine(c.line, c.module, parent), c.mode) << c.line;
    EXPECT_EQ(parent, c.parent) << c.line;
  }
}

// An argument containing a space is quoted and the others are joined with single spaces. Reading
// the joined line back must skip the quoted path whole and still find -s.
TEST(CommandLine, JoinsArgumentsAsTheSystemWould) {
  const char* plain[] = {"/usr/bin/aquaveil", "/p", "42"};
  EXPECT_EQ(joinCommandLine(3, plain), "/usr/bin/aquaveil /p 42");
  const char* spaced[] = {"/opt/a b/aquaveil", "-s"};
  std::string line = joinCommandLine(2, spaced);
  EXPECT_EQ(line, "\"/opt/a b/aquaveil\" -s");
  HWND parent{};
  EXPECT_EQ(parseCommandLine(line.c_str(), spaced[0], parent), RunMode::full);
}

// getTextForError returns true only for codes that have their own text. Every other code, known or
// not, gets the general problem text and returns false.
TEST(Strings, ErrorTexts) {
  char buf[512];
  struct Case {
    HRESULT code;
    bool own;
    const char* start;
  } cases[] = {
      {errNoDirect3D, true, "Direct3D 8.0 could not be initialized."},
      {errNoCompatibleDevices, true, "Could not find any compatible Direct3D devices."},
      {E_OUTOFMEMORY, true, "Not enough memory."},
      {errOutOfVideoMemory, true, "Not enough video memory."},
      {errNoPreview, true, "No preview available"},
      {errDeviceObjectsFailed, false, "There was an unspecified problem with this screen saver."},
      {E_FAIL, false, "There was an unspecified problem with this screen saver."},
      {static_cast<HRESULT>(0x80001234u), false, "There was an unspecified problem"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getTextForError(c.code, buf, sizeof buf), c.own) << std::hex << c.code;
    // Only the start of each text is compared, so longer texts may carry more after it.
    EXPECT_EQ(std::strncmp(buf, c.start, std::strlen(c.start)), 0) << buf;
  }
  // A small buffer is cut and terminated.
  char small[8];
  // An 8-byte buffer keeps the first 7 characters plus the terminator.
  getTextForError(errNoPreview, small, sizeof small);
  EXPECT_STREQ(small, "No prev");
  EXPECT_STREQ(loadString(2212), "The screen saver cannot be displayed on this monitor.");
  // Every id in both ranges must have a non-empty text. The exact texts are checked in
  // EveryTextOfTheTable.
  for (int id = 2100; id <= 2112; ++id) EXPECT_STRNE(loadString(id), "") << id;
  for (int id = 2200; id <= 2212; ++id) EXPECT_STRNE(loadString(id), "") << id;
}

// Handles may be hexadecimal with 0x or 0X. windowText keeps the characters exactly as given. "0x"
// with no digits reads as a plain 0, so it gives no handle and is not invalid. Non-numeric text,
// hexadecimal beyond 32 bits, and decimal beyond 64 bits are all flagged invalid. -1234 wraps to
// 2^32 - 1234 = 0xFFFFFB2E.
TEST(CommandLine, HexadecimalIdsHelpAndInvalidIds) {
  struct Case {
    const char* line;
    RunMode mode;
    HWND parent;
    const char* text;
    bool invalid;
    bool help;
    // The default lets every row except the two root rows leave this field out.
    bool root = false;
  } cases[] = {
      {"aquaveil /p 0x50d", RunMode::preview, handleOf<HWND>(0x50d), "0x50d", false, false},
      {"aquaveil /p:0X50D", RunMode::preview, handleOf<HWND>(0x50d), "0X50D", false, false},
      {"aquaveil -p 1293", RunMode::preview, handleOf<HWND>(1293), "1293", false, false},
      {"aquaveil /c 0x10", RunMode::configure, handleOf<HWND>(0x10), "0x10", false, false},
      {"aquaveil /p 0x", RunMode::preview, {}, "0x", false, false},  // a plain 0 before the x
      {"aquaveil /p abc", RunMode::preview, {}, "abc", true, false},
      {"aquaveil /p 0x1ffffffff", RunMode::preview, {}, "0x1ffffffff", true, false},
      {"aquaveil /p -1234", RunMode::preview, handleOf<HWND>(0xFFFFFB2Eu), "-1234", false, false},
      {"aquaveil /p 18446744073709551616", RunMode::preview, {}, "18446744073709551616", true, false},
      {"aquaveil /p", RunMode::preview, {}, "", false, false},
      {"aquaveil --help", RunMode::configure, {}, "", false, true},
      {"aquaveil -h", RunMode::configure, {}, "", false, true},
      {"aquaveil /?", RunMode::configure, {}, "", false, true},
      {"aquaveil /h", RunMode::full, {}, "", false, false},  // only the usual help words
      // The words of X screen-saver hacks, with one dash or two.
      {"aquaveil -root", RunMode::full, {}, "", false, false, true},
      {"aquaveil --root", RunMode::full, {}, "", false, false, true},
      {"aquaveil -r", RunMode::full, {}, "", false, false, false},
      {"aquaveil --rooted", RunMode::full, {}, "", false, false, false},
      {"aquaveil -window-id 0x2a00007", RunMode::preview, handleOf<HWND>(0x2a00007), "0x2a00007", false, false},
      {"aquaveil --window-id 44040199", RunMode::preview, handleOf<HWND>(44040199), "44040199", false, false},
      {"aquaveil --window-id=0x51", RunMode::preview, handleOf<HWND>(0x51), "0x51", false, false},
      {"aquaveil -window-id", RunMode::preview, {}, "", false, false},
      {"aquaveil --window-id=desk", RunMode::preview, {}, "desk", true, false},
      {"aquaveil -window", RunMode::test, {}, "", false, false},
      {"aquaveil --window 12", RunMode::test, {}, "", false, false},
      {"aquaveil -windowed", RunMode::full, {}, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // /bin/aquaveil has no extension, so a line with no switch reads as test mode.
    const CommandLine line = readCommandLine(c.line, "/bin/aquaveil");
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.parentWindow, c.parent);
    EXPECT_EQ(line.windowText, c.text);
    EXPECT_EQ(line.windowInvalid, c.invalid);
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.root, c.root);
  }
  // The usage text must document the /p switch with its handle argument.
  EXPECT_NE(std::string(usageText()).find("/p ID"), std::string::npos);
}

// A locker's options stand anywhere on the line and leave the switch as it
// would be read without them.
TEST(CommandLine, LockerOptionsAnywhereOnTheLine) {
  // Each option stays unset unless its word appears. When both forms appear, the later one wins,
  // as --boat --no-boat shows. Options between a switch and its handle do not stop the handle from
  // being read. A near miss such as --boats is not an option, so it reads as an unknown switch and
  // gives full mode.
  struct Case {
    const char* line;
    RunMode mode;
    HWND parent;
    bool root;
    // std::optional tells an option left unset apart from one set to false.
    std::optional<bool> boat, drops, music;
  } cases[] = {
      {"aquaveil --root", RunMode::full, {}, true, {}, {}, {}},
      {"aquaveil --no-boat --root --no-music", RunMode::full, {}, true, false, {}, false},
      {"aquaveil -drops -window-id 0x40 -boat", RunMode::preview, handleOf<HWND>(0x40), false, true, true, {}},
      {"aquaveil /p --no-drops 77", RunMode::preview, handleOf<HWND>(77), false, {}, false, {}},
      {"aquaveil --music", RunMode::test, {}, false, {}, {}, true},
      {"aquaveil --boat --no-boat /s", RunMode::full, {}, false, false, {}, {}},
      {"aquaveil --boats", RunMode::full, {}, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine line = readCommandLine(c.line, "/bin/aquaveil");
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.parentWindow, c.parent);
    EXPECT_EQ(line.root, c.root);
    EXPECT_EQ(line.options.boat, c.boat);
    EXPECT_EQ(line.options.drops, c.drops);
    EXPECT_EQ(line.options.music, c.music);
  }
}

// --max-fps N stands anywhere like the other options; a value outside 1 to
// 240, or no number, is an error the program reports instead of running.
TEST(CommandLine, MaxFramesPerSecond) {
  // The rate takes a space or an '=' and one dash or two. Zero, values over 240, negative numbers,
  // words and a missing value all leave the rate unset. Each sets an optionError that names the
  // range. The switch and handle are still read as if the option were absent.
  struct Case {
    const char* line;
    RunMode mode;
    HWND parent;
    std::optional<uint32_t> rate;
    bool error;
  } cases[] = {
      {"aquaveil /t --max-fps 30", RunMode::test, {}, 30u, false},
      {"aquaveil --max-fps 10 /p 77", RunMode::preview, handleOf<HWND>(77), 10u, false},
      {"aquaveil /p --max-fps 5 0x40", RunMode::preview, handleOf<HWND>(0x40), 5u, false},
      {"aquaveil -max-fps=240 -root", RunMode::full, {}, 240u, false},
      {"aquaveil --window-id 12 --max-fps 1", RunMode::preview, handleOf<HWND>(12), 1u, false},
      {"aquaveil /s", RunMode::full, {}, {}, false},
      {"aquaveil /t --max-fps 0", RunMode::test, {}, {}, true},
      {"aquaveil /t --max-fps 241", RunMode::test, {}, {}, true},
      {"aquaveil /t --max-fps 99999", RunMode::test, {}, {}, true},
      {"aquaveil /t --max-fps ten", RunMode::test, {}, {}, true},
      {"aquaveil /t --max-fps -5", RunMode::test, {}, {}, true},
      {"aquaveil /t --max-fps", RunMode::test, {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandLine line = readCommandLine(c.line, "/bin/aquaveil");
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.parentWindow, c.parent);
    EXPECT_EQ(line.options.maxFramesPerSecond, c.rate);
    // An empty optionError means the options were read without error.
    EXPECT_EQ(!line.optionError.empty(), c.error) << line.optionError;
    if (c.error) {
      // Every error message must state the allowed range so the program can report it.
      EXPECT_NE(line.optionError.find("1 to 240"), std::string::npos) << line.optionError;
    }
  }
  // The usage text must document --max-fps with its argument.
  EXPECT_NE(std::string(usageText()).find("--max-fps N"), std::string::npos);
}

// Each text of both id ranges must match exactly, and ids outside the ranges must give an empty
// string rather than failing.
TEST(Strings, EveryTextOfTheTable) {
  const std::pair<int, const char*> texts[] = {
      {2100, "There was an unspecified problem with this screen saver."},
      {2101, "Direct3D 8.0 could not be initialized.  Please install the latest version of DirectX."},
      {2102, "Could not initialize the screen saver."},
      {2103, "Could not create the Direct3D device."},
      {2104,
       "Could not find any compatible Direct3D devices. If your display card is a Direct3D hardware accelerated card, "
       "please install the latest display driver for your display card."},
      {2105,
       "No hardware-accelerated Direct3D devices were found. If your display card is a Direct3D hardware accelerated "
       "card, please install the latest display driver for your display card."},
      {2106, "This screen saver requires functionality that is not available on your Direct3D hardware accelerator."},
      {2107,
       "This screen saver requires functionality that is not available on your Direct3D hardware accelerator with the "
       "current desktop display settings."},
      {2108, "Could not load required media."},
      {2109, "Could not reset the Direct3D device."},
      {2110, "Not enough memory."},
      {2111, "Not enough video memory."},
      {2112, "No preview available"},
      {2200, "This video adapter supports hardware 3D rendering.  This screen saver can be displayed on this monitor."},
      {2201,
       "This video adapter supports hardware 3D rendering, but this screensaver requires functionality not available "
       "in hardware.  A software renderer will be used instead.  This screen saver can be displayed on this monitor."},
      {2202,
       "This video adapter supports hardware 3D rendering, but this screensaver requires functionality not available "
       "in hardware or software.  This screen saver cannot be displayed on this monitor."},
      {2203,
       "This video adapter supports hardware 3D rendering, but this screensaver requires functionality not available "
       "in hardware.  No software renderer is available.  This screen saver cannot be displayed on this monitor."},
      {2204,
       "This video adapter does not support hardware 3D rendering.  A software renderer will be used instead.  This "
       "screen saver can be displayed on this monitor."},
      {2205,
       "This video adapter does not support hardware 3D rendering.  This screensaver requires functionality not "
       "available in the software renderer.  This screen saver cannot be displayed on this monitor."},
      {2206,
       "This video adapter does not support hardware 3D rendering.  No software renderer is available.  This screen "
       "saver cannot be displayed on this monitor."},
      {2207,
       "The video adapter supports hardware 3D rendering, but it has been disabled.  A software renderer will be used "
       "instead.  This screen saver can be displayed on this monitor."},
      {2208,
       "This video adapter supports hardware 3D rendering, but it has been disabled.  This screensaver requires "
       "functionality not available in the software renderer.  This screen saver cannot be displayed on this monitor."},
      {2209,
       "This video adapter supports hardware 3D rendering, but it has been disabled.  No software renderer is "
       "available.  This screen saver cannot be displayed on this monitor."},
      {2210, "The screen saver can use hardware 3D rendering on this monitor."},
      {2211, "The screen saver can use software 3D rendering on this monitor."},
      {2212, "The screen saver cannot be displayed on this monitor."},
  };
  for (const auto& [id, text] : texts) EXPECT_STREQ(loadString(id), text) << id;
  // 2113 lies just past the error range and 2199 just before the status range.
  EXPECT_STREQ(loadString(2113), "");
  EXPECT_STREQ(loadString(2199), "");
}
