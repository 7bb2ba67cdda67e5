#pragma once
// The folders an installation puts things in, as this system names them.
//
//   what                      Windows                       Linux, per user                Linux, root
//   programs                  <Program Files>               $XDG_DATA_HOME                 /opt
//   screen savers             the Windows directory         ~/.local/lib/screensavers      /usr/local/lib/screensavers
//   start-menu programs       CSIDL_PROGRAMS                $XDG_DATA_HOME/applications /usr/local/share/applications
//   desktop                   CSIDL_DESKTOPDIRECTORY        the XDG desktop directory      the XDG desktop directory
//   temporary bases           the user's temporary folder   $TMPDIR (or /tmp), then $XDG_RUNTIME_DIR
//                             (GetTempPath), then
//                             <Windows>\temp when it can
//                             be written
//   screen locker settings    none                          ~/.xscreensaver
//
// $XDG_DATA_HOME defaults to ~/.local/share; the desktop directory is
// XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, else ~/Desktop.  On
// Linux LUMENMERE_INSTALL_SCOPE=user or system overrides the choice by user
// id, and LUMENMERE_SYSTEM_ROOT=DIR puts the system-wide places under DIR
// (tests, packagers).
#include <string>
#include <vector>

namespace platform {

struct KnownFolders {
  bool systemWide = false;        // the places of every user (an administrator's run)
  std::string programs;           // programs are installed in folders under here
  std::string screensavers;       // where the system looks for screen savers
  std::string startMenuPrograms;  // the start menu's programs
  std::string desktop;
  // Where a program may make a private folder to run a copy of itself
  // from, in the order to try them.
  std::vector<std::string> temporaryBases;
  // The screen locker's settings file, where the system has one ("" else).
  std::string lockerConfiguration;
  // Why the user's own folders can't be named, "" when they can.  On Linux
  // a HOME that is unset, empty or not absolute: the folders that depend on
  // it are left "", never put under "/" or a folder every user can write.
  std::string problem;
};

// The folders for the running user (an administrator's or root's: the
// system-wide ones, where the system has them).
KnownFolders knownFolders();

}  // namespace platform
