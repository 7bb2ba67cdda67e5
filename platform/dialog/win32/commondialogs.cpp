// The system's common dialogs behind the Win32 dialog host.
#include "platform/dialog/win32/commondialogs.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <commdlg.h>
#include <shlobj.h>

#include "platform/base/windows/utf16.h"

namespace platform::win {

int dialogMessageBox(::HWND owner, const std::string& text, const std::string& caption, unsigned type) {
  return ::MessageBoxW(owner, wide(text).c_str(), wide(caption).c_str(), type);
}

bool chooseColour(::HWND owner, platform::CHOOSECOLORA* choice) {
  // The chooser's own table when the caller keeps none.
  static ::COLORREF spare[16] = {};
  ::COLORREF custom[16];
  for (int i = 0; i < 16; ++i) custom[i] = choice->lpCustColors ? choice->lpCustColors[i] : spare[i];
  ::CHOOSECOLORW request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = owner;
  request.rgbResult = choice->rgbResult;
  request.lpCustColors = custom;
  request.Flags = choice->Flags & (CC_RGBINIT | CC_FULLOPEN);
  const bool chosen = ::ChooseColorW(&request) != FALSE;
  // The custom colours the user made stay made, chosen or not, as the
  // system keeps them in the caller's table.
  for (int i = 0; i < 16; ++i) {
    if (choice->lpCustColors)
      choice->lpCustColors[i] = custom[i];
    else
      spare[i] = custom[i];
  }
  if (chosen) choice->rgbResult = request.rgbResult;
  return chosen;
}

bool openFileNames(::HWND owner, platform::OPENFILENAMEA* request, platform::DWORD* error) {
  if (error) *error = 0;
  if (!request->lpstrFile || request->nMaxFile == 0) return false;
  // The filter: each description and its patterns, then an empty string.
  std::wstring filter;
  for (const FileFilter& f : parseFileFilter(request->lpstrFilter)) {
    std::string patterns;
    for (const std::string& p : f.patterns) patterns += (patterns.empty() ? "" : ";") + p;
    filter += wide(f.description);
    filter.push_back(L'\0');
    filter += wide(patterns);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  // The system gets room for any answer (a multiple selection's longest),
  // and whether it fits the caller's buffer is checked below, in the
  // caller's bytes: the chooser's own handling of a buffer too small for a
  // multiple selection wrote past it under wine.
  std::vector<wchar_t> names(std::max<size_t>(request->nMaxFile, 32768), L'\0');
  const std::wstring initialName =
      wide(std::string(request->lpstrFile, strnlen(request->lpstrFile, request->nMaxFile)));
  std::copy_n(initialName.begin(), std::min(initialName.size(), names.size() - 1), names.begin());
  const std::wstring folder = request->lpstrInitialDir ? wide(request->lpstrInitialDir) : std::wstring();
  const std::wstring title = request->lpstrTitle ? wide(request->lpstrTitle) : std::wstring();
  const std::wstring defaultExtension = request->lpstrDefExt ? wide(request->lpstrDefExt) : std::wstring();

  ::OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.size() > 1 ? filter.c_str() : nullptr;
  ofn.nFilterIndex = request->nFilterIndex;
  ofn.lpstrFile = names.data();
  ofn.nMaxFile = static_cast<::DWORD>(names.size());
  ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
  ofn.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
  ofn.Flags = (request->Flags &
               (OFN_READONLY | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) |
              OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (!::GetOpenFileNameW(&ofn)) {
    const ::DWORD why = ::CommDlgExtendedError();
    if (error) *error = why;  // FNERR_BUFFERTOOSMALL has the layer's value
    request->lpstrFile[0] = '\0';
    return false;
  }
  request->nFilterIndex = ofn.nFilterIndex;
  // The system's answer, part by part in UTF-8: one full path, or the
  // folder and then each name.
  std::string out;
  const wchar_t* part = names.data();
  const wchar_t* end = names.data() + names.size();
  size_t parts = 0;
  while (part < end && *part) {
    const size_t length = wcsnlen(part, static_cast<size_t>(end - part));
    out += narrow(std::wstring(part, length));
    out.push_back('\0');
    ++parts;
    part += length + 1;
  }
  out.push_back('\0');
  if (parts == 1) {
    const size_t slash = out.find_last_of("\\/", out.size() - 3);
    request->nFileOffset = static_cast<platform::WORD>(slash == std::string::npos ? 0 : slash + 1);
  } else {
    request->nFileOffset = static_cast<platform::WORD>(std::min<size_t>(std::strlen(out.c_str()) + 1, 0xFFFF));
  }
  return storeOpenFileAnswer(request, out, error);
}

namespace {

int CALLBACK startIn(::HWND window, ::UINT message, ::LPARAM, ::LPARAM data) {
  if (message == BFFM_INITIALIZED && data) ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

std::optional<std::string> browseForFolder(::HWND owner, const std::string& title, const std::string& startFolder) {
  // The folder chooser is a shell object that fills and draws its tree
  // through OLE: OLE, not only COM, must be started on this thread (with COM
  // alone its window stays black under wine).
  const ::HRESULT ole = ::OleInitialize(nullptr);
  const std::wstring heading = wide(title);
  const std::wstring start = wide(startFolder);
  ::BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = heading.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = startIn;
  info.lParam = start.empty() ? 0 : reinterpret_cast<::LPARAM>(start.c_str());
  std::optional<std::string> chosen;
  if (::LPITEMIDLIST item = ::SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH] = {};
    if (::SHGetPathFromIDListW(item, path)) chosen = narrow(path);
    ::CoTaskMemFree(item);
  }
  if (SUCCEEDED(ole)) ::OleUninitialize();
  return chosen;
}

}  // namespace platform::win
