// The parameter file, the shortcut lines and the command-line keywords.
#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "setup/installparams.h"
#include "setup/setupflow.h"

namespace {

// Only the digits count, joined in order: "2.10b" gives 2,1,0 → 210; "v0.1" gives 0,1 → 1; no
// digits gives 0.
TEST(InstallParamsTest, NumericVersionReadsTheDigitsInOrder) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"1.0", 10}, {"2.10b", 210}, {"", 0}, {"beta", 0}, {"v0.1", 1}, {"1.2.3", 123}};
  for (const auto& c : cases) EXPECT_EQ(numericVersion(c.text), c.value) << c.text;
}

// The second Title line is ignored because the first occurrence wins. Spaces before and after the
// value are kept.
TEST(InstallParamsTest, ValuesAreUntrimmedFirstOccurrencesToTheLineEnd) {
  const std::string text =
      "Title:Lumenmere\r\nversion:2.10b\r\nstartcommand: /s\r\nTitle:Other\r\nscreensaver:1\r\n"
      "setscreensaver:0\r\nInitcommand:/c  \r\n";
  EXPECT_EQ(findParameter(text, "Title:"), "Lumenmere");
  EXPECT_EQ(findParameter(text, "startcommand:"), " /s");
  EXPECT_EQ(findParameter(text, "Initcommand:"), "/c  ");
  // A key that does not occur gives nullopt, not an empty string.
  EXPECT_EQ(findParameter(text, "requirements:"), std::nullopt);
  // Keys are case-sensitive.
  EXPECT_EQ(findParameter(text, "title:"), std::nullopt);

  InstallParams p;
  p.parse(text);
  EXPECT_EQ(p.title, "Lumenmere");
  EXPECT_EQ(p.version, "2.10b");
  EXPECT_EQ(p.version_number, 210u);
  EXPECT_EQ(p.startCommand, " /s");
  EXPECT_TRUE(p.screensaver);
  // setscreensaver:0 leaves makeDefault false even though screensaver:1 is set.
  EXPECT_FALSE(p.makeDefault);
  // The caption joins title and version with one space; both file names are the title plus .scr or
  // .exe.
  EXPECT_EQ(p.caption(), "Lumenmere 2.10b");
  EXPECT_EQ(p.screensaverFileName(), "Lumenmere.scr");
  EXPECT_EQ(p.programFileName(), "Lumenmere.exe");
}

TEST(InstallParamsTest, ValueRunsToTheEndOfTheTextAndBareLineFeedsEndLines) {
  EXPECT_EQ(findParameter("version:1.0", "version:"), "1.0");
  EXPECT_EQ(findParameter("Title:Lumenmere\nversion:1.0\n", "Title:"), "Lumenmere");
  // The value starts after the first ':' at or after the key.
  EXPECT_EQ(findParameter("Title:a:b\r\n", "Title:"), "a:b");
}

// Each of these titles, and a missing Title line, leaves title without a value instead of an
// unusable folder name.
TEST(InstallParamsTest, TitlesThatCannotNameADirectoryAreRefused) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "tab\there"}) {
    InstallParams p;
    p.parse(std::string("Title:") + bad + "\r\nversion:1\r\n");
    EXPECT_FALSE(p.title.has_value()) << bad;
  }
  InstallParams none;
  none.parse("version:1\r\n");
  EXPECT_FALSE(none.title.has_value());
}

// Names between two '%' are matched without regard to case. %appexe% adds ".exe" to the title,
// %app% and %Title% give the title, and any other name, including the empty one in "%%", gives
// nothing.
TEST(InstallParamsTest, ShortcutFieldVariables) {
  const struct {
    const char* field;
    const char* expanded;
  } cases[] = {
      {"%appexe%", "Lumenmere.exe"},
      {"%APPEXE%", "Lumenmere.exe"},
      {"%app%", "Lumenmere"},
      {"%Title%", "Lumenmere"},
      {"%TITLE% settings", "Lumenmere settings"},
      {"Start %Title%", "Start Lumenmere"},
      {"%foo%", ""},
      {"a%foo%b", "ab"},
      {"%%", ""},
      // A '%' without a partner is copied as it stands.
      {"Read me%", "Read me%"},
      {"100% %app%", "100app%"},  // pairs are taken in order
  };
  for (const auto& c : cases) EXPECT_EQ(expandShortcutField(c.field, "Lumenmere"), c.expanded) << c.field;
  // The result is cut to kMaxShortcutField characters: 400 'x' come back at that length.
  EXPECT_EQ(expandShortcutField(std::string(400, 'x'), "T").size(), kMaxShortcutField);
}

// Each line with the key gives target, link name, description and arguments from the text between
// its '$' signs. Arguments end at a fifth '$' or at the line end.
TEST(InstallParamsTest, ShortcutLines) {
  const std::string text =
      "Title:Lumenmere\r\n"
      "desktopicon:$%appexe%$%app%$Start %Title%$ /s$\r\n"
      "workshortcut:$readme.txt$Read me%$%foo%$$\r\n"
      "startmenu:$a$b$c\r\n"  // three '$': no shortcut, and nothing borrowed from the next line
      "startmenu:$x$y$z$ four only\r\n"
      "desktopicon:$bin\\tool.exe$Tool$$-v$\r\n";
  const auto desk = shortcutsFor(text, "desktopicon:", "Lumenmere");
  ASSERT_EQ(desk.size(), 2u);
  EXPECT_EQ(desk[0].target, "Lumenmere.exe");
  EXPECT_EQ(desk[0].linkName, "Lumenmere");
  EXPECT_EQ(desk[0].description, "Start Lumenmere");
  EXPECT_EQ(desk[0].arguments, " /s");
  // In the second desktop line the description between "$$" is empty, and the arguments are the
  // text up to the closing '$'.
  EXPECT_EQ(desk[1].target, "bin\\tool.exe");
  EXPECT_EQ(desk[1].arguments, "-v");

  const auto work = shortcutsFor(text, "workshortcut:", "Lumenmere");
  ASSERT_EQ(work.size(), 1u);
  EXPECT_EQ(work[0].linkName, "Read me%");
  EXPECT_EQ(work[0].description, "");
  EXPECT_EQ(work[0].arguments, "");

  // Four '$' make a shortcut whose arguments run to the end of the line.
  const auto menu = shortcutsFor(text, "startmenu:", "Lumenmere");
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menu[0].target, "x");
  EXPECT_EQ(menu[0].arguments, " four only");

  // Four '$' with nothing after the last give one shortcut with empty arguments; three give none.
  EXPECT_TRUE(shortcutsFor("startmenu:$a$b$c$", "startmenu:", "T").size() == 1);
  EXPECT_TRUE(shortcutsFor("startmenu:$a$b$c", "startmenu:", "T").empty());
  EXPECT_TRUE(shortcutsFor("startmenu:", "startmenu:", "T").empty());
}

// Shortcut arguments and the init command are split as a Windows program
// splits its command line: blanks separate, double quotes group.
TEST(InstallParamsTest, ArgumentTextsSplitAtBlanksOutsideQuotes) {
  // A pair of quotes with nothing between gives an empty argument, text around quotes joins into
  // one argument, and an unclosed quote runs to the end.
  struct Case {
    const char* text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"/s", {"/s"}},
      {" /c   -x\tone ", {"/c", "-x", "one"}},
      {"\"a b\" c", {"a b", "c"}},
      {"pre\"fix mid\"dle", {"prefix middle"}},
      {"\"\" x", {"", "x"}},
      {"\"open", {"open"}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::splitArguments(c.text), c.args) << c.text;
}

// The keyword must end the line, its first letter must be lower case while the rest may be any
// case, and a '/' must come somewhere before it; "/xpack" and "/ pack" both count.
TEST(InstallParamsTest, CommandLineKeywords) {
  const struct {
    const char* line;
    SetupMode mode;
  } cases[] = {
      {"", SetupMode::install},
      {"/install", SetupMode::install},
      {"/pack", SetupMode::pack},
      {"/PACK", SetupMode::install},  // the keyword's first letter is looked for in lower case
      {"/pAcK", SetupMode::pack},
      {"/packdat", SetupMode::packData},
      {"/uninstall", SetupMode::uninstallFirst},
      {"/uninstallsecond", SetupMode::uninstallSecond},
      {"/UninstallSecond", SetupMode::install},
      {"/uNINSTALLSECOND", SetupMode::uninstallSecond},
      {"x y /uninstall", SetupMode::uninstallFirst},
      {"/uninstall now", SetupMode::install},  // the keyword must come last
      {"uninstall", SetupMode::install},       // no '/'
      {"/xpack", SetupMode::pack},
      {"/ pack", SetupMode::pack},
  };
  for (const auto& c : cases) EXPECT_EQ(parseSetupCommandLine(c.line), c.mode) << c.line;
}

TEST(InstallParamsTest, SwitchesAreTakenOutBeforeTheKeywords) {
  // argv[0] is supplied as the program path, so the switches start at index 1 as in a real main.
  auto parse = [](std::vector<const char*> args) {
    args.insert(args.begin(), "/path/to/setup");
    return parseSetupOptions(static_cast<int>(args.size()), args.data());
  };
  // The switches are taken out, and what is left forms commandLine; here nothing is left, which
  // selects install.
  SetupOptions o = parse({"--unattended", "--target", "/tmp/games", "--no-default"});
  EXPECT_TRUE(o.unattended);
  EXPECT_EQ(o.target, "/tmp/games");
  EXPECT_TRUE(o.noDefault);
  EXPECT_EQ(o.commandLine, "");
  EXPECT_EQ(parseSetupCommandLine(o.commandLine), SetupMode::install);

  o = parse({"--unattended", "/uninstall"});
  EXPECT_EQ(parseSetupCommandLine(o.commandLine), SetupMode::uninstallFirst);
  // "--target=VALUE" works like "--target VALUE", and the remaining "/pack" still picks its mode.
  o = parse({"--target=/x", "/pack"});
  EXPECT_EQ(o.target, "/x");
  EXPECT_EQ(parseSetupCommandLine(o.commandLine), SetupMode::pack);

  // An unknown switch, --target with no following value, or an empty value after '=' all fill
  // error.
  EXPECT_FALSE(parse({"--bogus"}).error.empty());
  EXPECT_FALSE(parse({"--target"}).error.empty());
  EXPECT_FALSE(parse({"--target="}).error.empty());
}

}  // namespace
