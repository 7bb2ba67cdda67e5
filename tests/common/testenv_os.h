#pragma once
// What the test environment needs of the operating system; unix/ and
// windows/ implement it.
#include <string>
#include <vector>

namespace testenv::os {

// A fresh, empty directory of its own in the system's temporary directory;
// "" when none could be made.
std::string makeTempRoot();
void makeDir(const std::string& path);
bool exists(const std::string& path);
void setEnv(const char* name, const std::string& value);
bool changeDir(const std::string& path);
bool removeTree(const std::string& path);
// Opens (creating it) and locks the file against the other processes that
// lock it; the answer goes to unlockFile (-1 when it could not be opened).
int lockFile(const char* path);
void unlockFile(int lock);
// The command line that runs `program` with `args` as single words, its
// standard input from `inputPath` (when not "") and its standard error
// thrown away, for the system's command interpreter.
std::string programCommand(const std::string& program, const std::vector<std::string>& args,
                           const std::string& inputPath);

}  // namespace testenv::os
