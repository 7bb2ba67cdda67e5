#pragma once
// A program that removes its own file: a copy run from a private folder
// (the uninstaller's second stage) takes itself and that folder away.
#include <string>
#include <vector>

#include "platform/files/file.h"

namespace platform {

// Removes the running program's file `program` and then the folder
// `folder` that holds it, which must hold nothing else.  Linux removes
// both at once (a running program's file can go there).  Windows can't
// delete a running program's file: a script beside `folder` deletes it as
// soon as this process has ended, then the folder and itself; it is
// started hidden at idle priority while this process raises its own, so
// this process should end right after.  The script names nothing but the
// folder's own plain name and the program's, relative to the folder that
// holds them (its working folder): no other name is ever read by the
// command interpreter.  The error when nothing could be arranged: the file
// stays.
//
// `alsoFiles` are files another program still runs from (the uninstaller's
// first stage, waiting for this one): each goes as soon as it can, tried
// for about half a minute; then `alsoDirectories`, in their order, each
// only when empty.  Linux removes them at once; Windows starts `program`
// once more as a helper that does this through the system's wide calls
// (see runRemovalHelper) and then arranges the removal above.
Result<void> removeProgramAfterExit(const std::string& program, const std::string& folder,
                                    const std::vector<std::string>& alsoFiles = {},
                                    const std::vector<std::string>& alsoDirectories = {});

// The removal script's text, run in the folder that holds the folder
// `folderName`, the program `programName` in it and the script
// `scriptName`.  "" when a name holds anything but letters, digits, '.',
// '-', '_' and blanks (the interpreter would read it as more than a name).
std::string removalScriptText(const std::string& folderName, const std::string& programName,
                              const std::string& scriptName);

// Call first in main() with the program's arguments: when this run is the
// helper removeProgramAfterExit started, does its work and returns true (the
// program then ends); false for every other run.
bool runRemovalHelper(const std::vector<std::string>& arguments);

}  // namespace platform
