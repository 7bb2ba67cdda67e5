#pragma once
// Where the installer puts things: the system's special folders
// (platform/install/knownfolders.h lists them for each system) with the maker's
// folder for the programs.  The README lists them.
#include <string>
#include <vector>

struct Places {
  bool systemWide = false;
  std::string installBase;           // the default install directory is <installBase>/<title>
  std::string screensaverDirectory;  // receives <title>.scr
  std::string startMenuPrograms;     // the start-menu group <title> is made in here
  std::string desktopDirectory;
  // The second stage's private directory is made in the first of these
  // that takes it.
  std::vector<std::string> temporaryBases;
  std::string lockerConfiguration;  // the screen locker's settings file ("" where there is none)
  // Why the user's own folders can't be named (no home folder), "" when
  // they can: then nothing is to be installed or uninstalled.
  std::string problem;
};

// The places for the running user (an administrator's: the system-wide
// ones).
Places currentPlaces();
