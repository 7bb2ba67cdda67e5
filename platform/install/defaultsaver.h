#pragma once
// Making a screen saver the system's default, the way the system does it.
#include <string>

namespace platform {

// Makes the screen saver file `scrPath` the default one.  Windows: the
// display control panel installs it ("RUNDLL32.EXE desk.cpl,InstallScreenSaver
// <path>", started and not waited for: it opens the control panel).
// Linux: the registry's value HKEY_CURRENT_USER "Control Panel\Desktop"
// "SCRNSAVE.EXE", as the control panel would set it.  "" when done (or
// started), else what went wrong, as a sentence part.
std::string selectDefaultScreenSaver(const std::string& scrPath);

}  // namespace platform
