// Windows names: the file system ignores letter case, knows entries by a
// short (8.3) name too, drops a trailing dot or blank, and reserves the
// names of devices in every folder.
#include "platform/files/names.h"

#include <windows.h>

#include <optional>
#include <string>

#include "platform/base/windows/utf16.h"
#include "platform/files/windows/filehandle.h"

namespace platform {

namespace {

using win::narrow;
using win::wide;

bool equalNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), int(a.size()), b.data(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// A name that opens a device whatever folder it is in and whatever its
// extension: the part before the first dot, blanks at its end dropped.
bool isDeviceName(const std::wstring& name) {
  std::wstring base = name.substr(0, name.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (equalNoCase(base, device)) return true;
  if (base.size() == 4) {
    const std::wstring head = base.substr(0, 3);
    const wchar_t digit = base[3];
    // COM1..COM9, LPT1..LPT9 and the superscript digits 1, 2, 3 Windows
    // reads the same way.
    const bool number =
        (digit >= L'1' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
    if (number && (equalNoCase(head, L"COM") || equalNoCase(head, L"LPT"))) return true;
  }
  return false;
}

// Without a "\\?\" prefix, with every short component read as its long
// name where the path exists (as far as it does).
std::wstring longForm(const std::string& path) {
  std::wstring w = wide(path);
  if (w.rfind(L"\\\\?\\UNC\\", 0) == 0)
    w = L"\\" + w.substr(7);
  else if (w.rfind(L"\\\\?\\", 0) == 0)
    w = w.substr(4);
  for (wchar_t& c : w)
    if (c == L'/') c = L'\\';
  // The longest existing head is made long; the rest is kept as written.
  std::wstring head = w, tail;
  while (!head.empty()) {
    const DWORD n = GetLongPathNameW(head.c_str(), nullptr, 0);
    if (n > 0) {
      std::wstring out(n, L'\0');
      const DWORD got = GetLongPathNameW(head.c_str(), out.data(), n);
      if (got > 0 && got < n) {
        out.resize(got);
        return out + tail;
      }
    }
    const size_t cut = head.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut < 3) break;
    tail = head.substr(cut) + tail;
    head.resize(cut);
  }
  return w;
}

}  // namespace

std::string unusableNameReason(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return "not a name of a file";
  for (const char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20) return "a control character in the name";
    if (std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      return std::string("the letter '") + c + "' cannot be in a name on Windows";
  }
  if (name.back() == '.' || name.back() == ' ')
    return "a name ending in a dot or a blank would be another name on Windows";
  if (isDeviceName(wide(std::string(name)))) return "the name of a device on Windows";
  return {};
}

bool sameName(std::string_view a, std::string_view b) {
  return equalNoCase(wide(std::string(a)), wide(std::string(b)));
}

bool samePath(const std::string& a, const std::string& b) {
  if (a == b) return true;
  return equalNoCase(longForm(a), longForm(b));
}

bool pathIsUnder(const std::string& path, const std::string& dir) {
  if (dir.empty()) return false;
  const std::wstring p = longForm(path);
  std::wstring d = longForm(dir);
  while (d.size() > 3 && d.back() == L'\\') d.pop_back();
  if (equalNoCase(p, d)) return true;
  const size_t n = d.back() == L'\\' ? d.size() - 1 : d.size();
  return p.size() > n && p[n] == L'\\' && CompareStringOrdinal(p.data(), int(n), d.data(), int(n), TRUE) == CSTR_EQUAL;
}

std::string ambiguousPathReason(std::string_view path) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (path.size() >= 2 && letter(path[0]) && path[1] == ':' &&
      (path.size() == 2 || (path[2] != '\\' && path[2] != '/')))
    return "\"" + std::string(path) + "\" is relative to the current folder of drive " +
           std::string(path.substr(0, 2)) + "; give the whole path (such as " + std::string(path.substr(0, 2)) + "\\" +
           std::string(path.substr(2)) + ")";
  return {};
}

std::string systemPathForm(const std::string& path) {
  const std::optional<std::wstring> full = win::fullPathName(wide(path));
  return full ? narrow(*full) : path;
}

}  // namespace platform
