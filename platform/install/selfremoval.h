#pragma once
// A program that removes its own file: a copy run from a private folder
// (the uninstaller's second stage) takes itself and that folder away.
#include <string>
#include <vector>

namespace platform {

// Removes the running program's file `program` and then the folder
// `folder` that holds it, which must hold nothing else.  Linux removes
// both at once (a running program's file can go there).  Windows can't
// delete a running program's file: a script in `folder` ("DelUS.bat")
// deletes it as soon as this process has ended, then itself and the
// folder; it is started hidden at idle priority while this process raises
// its own, so this process should end right after.  False (errno) when
// nothing could be arranged: the file stays.
//
// `alsoFiles` are files another program still runs from (the uninstaller's
// first stage, waiting for this one): each goes as soon as it can, tried
// for about half a minute; then `alsoDirectories`, in their order, each
// only when empty.  Linux removes them at once.
bool removeProgramAfterExit(const std::string& program, const std::string& folder,
                            const std::vector<std::string>& alsoFiles = {},
                            const std::vector<std::string>& alsoDirectories = {});

// The removal script's text for `program` in `folder`, saved as `script`.
std::string removalScriptText(const std::string& program, const std::string& script, const std::string& folder,
                              const std::vector<std::string>& alsoFiles = {},
                              const std::vector<std::string>& alsoDirectories = {});

}  // namespace platform
