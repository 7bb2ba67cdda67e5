// A running program's file can't be deleted on Windows: a batch script
// beside the program's private folder waits for it to end, deletes it,
// then the folder and itself.  The script names only those two plain names
// relative to its working folder; whatever else must go (the files of the
// program that waits for this one) is removed by a helper, this program
// started once more, through the wide calls: no name of a user's folder is
// ever parsed by the command interpreter or converted to a code page.
#include "platform/install/selfremoval.h"

#include <windows.h>

#include <cerrno>

#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"
#include "platform/os/process.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

constexpr const char* kHelperSwitch = "--lumenmere-remove-left";
constexpr const char* kFilesSwitch = "--files";
constexpr const char* kDirectoriesSwitch = "--folders";

// A path that may pass MAX_PATH, in the form the wide calls take whole.
std::wstring longPath(const std::string& path) {
  std::wstring w = wide(path);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  if (w.size() >= 3 && w[1] == L':' && w[2] == L'\\') return L"\\\\?\\" + w;
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  if (w.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + w.substr(2);
  return w;
}

// The script's text as bytes: it is plain ASCII by construction; anything
// else would be a name the interpreter must never see, so it is refused
// rather than converted (no best-fit letter may become a quote).
bool asciiOnly(const std::string& text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

Result<void> writeScript(const std::string& path, const std::string& text) {
  const HANDLE h =
      CreateFileW(longPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastSystemError();
  DWORD written = 0;
  Result<void> result;
  if (!WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr))
    result = lastSystemError();
  else if (written != text.size())
    result = SystemError(ENOSPC);
  CloseHandle(h);
  if (!result) DeleteFileW(longPath(path).c_str());
  return result;
}

std::string interpreter() {
  wchar_t path[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "cmd.exe";
  return joinPath(narrow(path), "cmd.exe");
}

std::string leafOf(const std::string& path) {
  const size_t cut = lastSeparator(path);
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

Result<void> startScript(const std::string& program, const std::string& folder) {
  const std::string parent = directoryPart(folder);
  const std::string folderName = leafOf(folder);
  const std::string scriptName = folderName + ".cmd";
  const std::string text = removalScriptText(folderName, leafOf(program), scriptName);
  if (text.empty() || !asciiOnly(text) || directoryPart(program) != folder)
    return SystemError(EINVAL, "the removal script would name more than plain names");
  const std::string script = joinPath(parent, scriptName);
  if (Result<void> written = writeScript(script, text); !written) return written;
  // The script is named relative to the working folder, which the system
  // takes as a wide name: nothing of the folder's path is on this line.
  std::wstring line = wide("cmd.exe /d /c \"" + scriptName + "\"");
  const std::wstring directory = wide(parent);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide(interpreter()).c_str(), line.data(), nullptr, nullptr, FALSE,
                      CREATE_SUSPENDED | IDLE_PRIORITY_CLASS | CREATE_NO_WINDOW, nullptr, directory.c_str(), &startup,
                      &process)) {
    const SystemError error = lastSystemError();
    DeleteFileW(longPath(script).c_str());
    return error;
  }
  // The script idles while this process hurries to its end.
  SetThreadPriority(process.hThread, THREAD_PRIORITY_IDLE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
  SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return {};
}

}  // namespace

Result<void> removeProgramAfterExit(const std::string& program, const std::string& folder,
                                    const std::vector<std::string>& alsoFiles,
                                    const std::vector<std::string>& alsoDirectories) {
  if (alsoFiles.empty() && alsoDirectories.empty()) return startScript(program, folder);
  std::vector<std::string> arguments = {kHelperSwitch, folder, kFilesSwitch};
  arguments.insert(arguments.end(), alsoFiles.begin(), alsoFiles.end());
  arguments.push_back(kDirectoriesSwitch);
  arguments.insert(arguments.end(), alsoDirectories.begin(), alsoDirectories.end());
  // startProgram answers its failure in errno.
  if (startProgram(program, arguments, directoryPart(folder), false)) return {};
  return SystemError(errno);
}

bool runRemovalHelper(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments[1] != kHelperSwitch) return false;
  const std::string folder = arguments[2];
  std::vector<std::string> files, directories;
  std::vector<std::string>* into = nullptr;
  for (size_t i = 3; i < arguments.size(); ++i) {
    if (arguments[i] == kFilesSwitch)
      into = &files;
    else if (arguments[i] == kDirectoriesSwitch)
      into = &directories;
    else if (into)
      into->push_back(arguments[i]);
  }
  // The program that waits for the second stage ends just after it: each
  // file is tried for about half a minute.
  for (const std::string& file : files) {
    const std::wstring path = longPath(file);
    for (int attempt = 0; attempt < 60; ++attempt) {
      if (DeleteFileW(path.c_str())) break;
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) break;
      Sleep(500);
    }
  }
  for (const std::string& dir : directories) RemoveDirectoryW(longPath(dir).c_str());
  (void)startScript(programPath(), folder);
  return true;
}

}  // namespace platform
