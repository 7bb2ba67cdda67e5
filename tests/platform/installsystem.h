#pragma once
// What the installation services look like on this system, for the portable
// tests of installservices_test.cpp: unix/installsystem.cpp and
// windows/installsystem.cpp hold each system's cases and checks.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/install/knownfolders.h"
#include "platform/install/shortcut.h"

namespace installtest {

// A path in the system's form: its root's length and its plain absolute
// form (nullptr: relative, checked against the current directory).
struct PathCase {
  const char* path;
  size_t root;
  const char* absolute;
};
std::vector<PathCase> systemPathCases();

// The system's own places among the known folders.
void expectSystemsKnownFolders(const platform::KnownFolders& f);

// The file name ending of a shortcut, and the fields only this system's
// shortcuts keep, read back from `path` (written from `link`).
extern const char* const kShortcutExtension;
void expectSystemsShortcutFields(const platform::ShellLink& read, const platform::ShellLink& link,
                                 const std::string& path);

}  // namespace installtest
