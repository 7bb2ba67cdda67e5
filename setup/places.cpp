/*
 * Fills Places from the platform's known folders, except that the install base becomes the
 * programs folder with the maker's name joined on.
 */
#include "setup/places.h"

#include "platform/base/product.h"
#include "platform/files/files.h"
#include "platform/install/knownfolders.h"

Places currentPlaces() {
  const platform::KnownFolders f = platform::knownFolders();
  Places p;
  p.systemWide = f.systemWide;
  // An empty programs folder leaves installBase empty instead of a bare maker name.
  p.installBase = f.programs.empty() ? std::string() : platform::joinPath(f.programs, product::kMaker);
  p.screensaverDirectory = f.screensavers;
  p.startMenuPrograms = f.startMenuPrograms;
  p.desktopDirectory = f.desktop;
  p.temporaryBases = f.temporaryBases;
  p.lockerConfiguration = f.lockerConfiguration;
  p.problem = f.problem;
  return p;
}
