// Shortcuts on Windows: shell links made and read through the shell's
// link object (IShellLinkW, saved and loaded with its IPersistFile), each
// use between one COM initialisation and its release.
#include "platform/install/shortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <cerrno>

#include "platform/base/windows/errors.h"
#include "platform/base/windows/utf16.h"
#include "platform/files/files.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

// COM for the calling thread while it lives.  A thread already in the
// other apartment model still reaches the link object.
class ComScope {
 public:
  // result_ is kept so that only a call that succeeded here (S_OK or S_FALSE, each needing its own
  // CoUninitialize) is balanced in the destructor.
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  // RPC_E_CHANGED_MODE means the thread is already in the multithreaded apartment: COM works, but
  // this scope must not uninitialise it.
  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

template <class T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  // Hands the pointer's address to CoCreateInstance or QueryInterface to fill; each Com here is
  // filled once.
  void** put() { return reinterpret_cast<void**>(&p_); }

 private:
  T* p_ = nullptr;
};

constexpr std::string_view kExtension = ".lnk";

}  // namespace

std::string shortcutFileName(std::string_view name) { return std::string(name) + std::string(kExtension); }

bool writeShortcut(const std::string& path, const ShellLink& link) {
  const ComScope com;
  // COM failures carry no system error code, so callers reading errno see EIO.
  if (!com.usable()) {
    errno = EIO;
    return false;
  }
  Com<IShellLinkW> shell;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.put()))) {
    errno = EIO;
    return false;
  }
  const std::wstring target = wide(link.target);
  bool ok = SUCCEEDED(shell->SetPath(target.c_str())) && SUCCEEDED(shell->SetArguments(wide(link.arguments).c_str())) &&
            SUCCEEDED(shell->SetWorkingDirectory(wide(link.workingDirectory).c_str())) &&
            SUCCEEDED(shell->SetDescription(wide(link.description).c_str())) &&
            SUCCEEDED(shell->SetIconLocation(target.c_str(), 0));
  Com<IPersistFile> file;
  ok = ok && SUCCEEDED(shell->QueryInterface(IID_IPersistFile, file.put()));
  if (!ok) {
    errno = EIO;
    return false;
  }
  // Saved under a temporary name and renamed into place, so that a link
  // is there whole or not at all.
  const std::string temporary = joinPath(
      directoryPart(path), "." + std::string(fileNamePart(path)) + ".part-" + std::to_string(GetCurrentProcessId()));
  const std::wstring wideTemporary = wide(temporary);
  // When Save fails, GetLastError may hold 0; errno then falls back to EIO.
  if (FAILED(file->Save(wideTemporary.c_str(), TRUE))) {
    const DWORD error = GetLastError();
    DeleteFileW(wideTemporary.c_str());
    errno = error ? win::errnoOf(error) : EIO;
    return false;
  }
  // Replaces an existing link and returns only once the rename has reached the disk.
  if (!MoveFileExW(wideTemporary.c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    errno = win::errnoOf(GetLastError());
    DeleteFileW(wideTemporary.c_str());
    return false;
  }
  return true;
}

std::optional<ShellLink> readShortcut(const std::string& path) {
  const ComScope com;
  if (!com.usable()) return std::nullopt;
  Com<IShellLinkW> shell;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell.put())))
    return std::nullopt;
  Com<IPersistFile> file;
  if (FAILED(shell->QueryInterface(IID_IPersistFile, file.put())) || FAILED(file->Load(wide(path).c_str(), STGM_READ)))
    return std::nullopt;
  ShellLink link;
  std::string_view name = fileNamePart(path);
  // The last four characters are dropped whenever the name is longer than that, without checking
  // that they are ".lnk".
  if (name.size() > kExtension.size()) name.remove_suffix(kExtension.size());
  link.name = std::string(name);
  // One buffer serves every field; the path calls are given MAX_PATH, the text calls the full
  // INFOTIPSIZE, and it is cleared between calls.
  wchar_t text[INFOTIPSIZE] = {};
  // SLGP_RAWPATH returns the target as stored, with environment variables not expanded.
  if (SUCCEEDED(shell->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) link.target = narrow(text);
  text[0] = 0;
  if (SUCCEEDED(shell->GetArguments(text, INFOTIPSIZE))) link.arguments = narrow(text);
  text[0] = 0;
  if (SUCCEEDED(shell->GetWorkingDirectory(text, MAX_PATH))) link.workingDirectory = narrow(text);
  text[0] = 0;
  if (SUCCEEDED(shell->GetDescription(text, INFOTIPSIZE))) link.description = narrow(text);
  text[0] = 0;
  int index = 0;
  if (SUCCEEDED(shell->GetIconLocation(text, MAX_PATH, &index))) {
    link.iconPath = narrow(text);
    link.iconIndex = index;
  }
  return link;
}

}  // namespace platform
