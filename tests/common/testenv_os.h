#pragma once
// What the test environment needs of the operating system; unix/ and
// windows/ implement it.
#include <cstddef>
#include <string>
#include <vector>

namespace testenv::os {

// A fresh, empty directory of its own in the system's temporary directory;
// "" when none could be made.
std::string makeTempRoot();
void makeDir(const std::string& path);
bool exists(const std::string& path);
void setEnv(const char* name, const std::string& value);
void unsetEnv(const char* name);
bool changeDir(const std::string& path);
bool removeTree(const std::string& path);
// Gives this process a registry of its own where the system's registry is
// the store (the registry file follows LUMENMERE_REGISTRY instead): the
// user's root key leads to a fresh key of this process's, which
// releaseRegistry() deletes; the machine's keys stay the system's.  LM_TEST_SYSTEM_REGISTRY=1 keeps the system's own (a
// test that checks its values from outside).
void isolateRegistry();
void releaseRegistry();
// Opens (creating it) and locks the file against the other processes that
// lock it; the answer goes to unlockFile (-1 when it could not be opened).
int lockFile(const char* path);
void unlockFile(int lock);
// The command line that runs `program` with `args` as single words, its
// standard input from `inputPath` (the null device when "") and its
// standard error thrown away or joined to standard output, for the
// system's command interpreter.
std::string programCommand(const std::string& program, const std::vector<std::string>& args,
                           const std::string& inputPath, bool errorsWithOutput);
// Descriptor operations for StdinPipe: a pipe of two binary descriptors
// (read end first), and the C runtime's dup, dup2, write and close.
bool makePipe(int fds[2]);
// Puts descriptor 0 back in the mode the C runtime starts it in.
void setStartupInputMode();
// How the system's text files and consoles end a line.
extern const char* const kLineEnd;
int dupFd(int fd);
bool dup2Fd(int from, int to);
long writeFd(int fd, const char* bytes, size_t n);
void closeFd(int fd);

}  // namespace testenv::os
