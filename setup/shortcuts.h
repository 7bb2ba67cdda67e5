#pragma once
// Shortcut names and the default screen saver.  Making it the default is
// the system's own way (platform/install/defaultsaver.h); where the user has
// xscreensaver settings, the saver is selected there too.
#include <optional>
#include <string>
#include <string_view>

#include "setup/installparams.h"

// A link name is used as a file name: one name, nothing that leads
// elsewhere.
bool usableLinkName(std::string_view name);

// The registry's screen-saver value: HKEY_CURRENT_USER "Control
// Panel\Desktop", "SCRNSAVE.EXE".
inline constexpr const char* kDesktopKey = "Control Panel\\Desktop";
inline constexpr const char* kScreenSaverValue = "SCRNSAVE.EXE";

// The user's choice in xscreensaver's settings before the installer made
// its saver the one: the "mode:" and "selected:" lines as they were (none
// when the file had no such line).
struct LockerChoice {
  std::optional<std::string> mode, selected;
};
LockerChoice lockerChoice(std::string_view config);

// xscreensaver's settings with the saver `command` (named `name`) added as
// a line of its own at the top of its list, selected, and the mode "one".
// An entry that already runs `scrPath` is replaced; the user's lines stay
// as they are.  A name holding '"' or '\\' loses those characters, which
// would end the quoted name early.
std::string lockerConfigWithSaver(std::string_view config, std::string_view name, std::string_view scrPath);
// The settings without any entry that runs `scrPath`, every other line as
// it was.  The selection follows the entries it pointed at; when it was one
// of those, `earlier` (the choice before the install) comes back, or without
// it the mode goes back to "random".
std::string lockerConfigWithoutSaver(std::string_view config, std::string_view scrPath,
                                     const LockerChoice* earlier = nullptr);

// Makes `scrPath` the default screen saver: the system's way and, when
// `lockerConfig` exists, xscreensaver's settings.  False when neither
// could be done; `why` then receives the system's reason.  `earlier`
// receives the user's choice it replaced, unless the saver was already the
// chosen one (a reinstall), which leaves it unset.
bool makeDefaultScreensaver(std::string_view name, const std::string& scrPath, const std::string& lockerConfig,
                            std::optional<LockerChoice>* earlier = nullptr, std::string* why = nullptr);
// Takes back what makeDefaultScreensaver did for `scrPath`, where it still
// names it.
void forgetDefaultScreensaver(const std::string& scrPath, const std::string& lockerConfig,
                              const LockerChoice* earlier = nullptr);
