#pragma once
// The system's common dialogs for the Win32 dialog host, with the layer's
// requests and answers in UTF-8.  Include after platform/base/windows/win32.h.
#include <optional>
#include <string>

#include "platform/base/windows/win32.h"

namespace platform::win {

// MessageBoxW owned by `owner` (may be null): the button chosen.
int dialogMessageBox(::HWND owner, const std::string& text, const std::string& caption, unsigned type);
// ChooseColorW started on choice->rgbResult; the 16 custom colours are
// read from and written back to choice->lpCustColors.
bool chooseColour(::HWND owner, platform::CHOOSECOLORA* choice);
// GetOpenFileNameW (explorer style); the names come back in the request's
// Win32 form in UTF-8.  False when cancelled (*error 0) or failed.
bool openFileNames(::HWND owner, platform::OPENFILENAMEA* request, platform::DWORD* error);
// SHBrowseForFolderW started in `startFolder`: the folder, or nothing.
std::optional<std::string> browseForFolder(::HWND owner, const std::string& title, const std::string& startFolder);

}  // namespace platform::win
