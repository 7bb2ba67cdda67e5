#pragma once
// UTF-8 paths and text to and from the UTF-16 of the Win32 "W" calls.
#include <windows.h>

#include <algorithm>
#include <string>

namespace platform::win {

inline std::wstring wide(const std::string& s) {
  if (s.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
  std::wstring out(size_t(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
  return out;
}

inline std::string narrow(const std::wstring& s) {
  if (s.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Copies the NUL-terminated `text` into out[size] as UTF-8, always ended by
// a NUL; what does not fit is cut before the first character that would not
// fit whole.
inline void copyUtf8(char* out, size_t size, const wchar_t* text) {
  if (!out || size == 0) return;
  const std::string all = text ? narrow(std::wstring(text)) : std::string();
  size_t n = std::min(all.size(), size - 1);
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  if (n < all.size())
    while (n > 0 && (static_cast<unsigned char>(all[n]) & 0xC0) == 0x80) --n;
  all.copy(out, n);
  out[n] = '\0';
}

}  // namespace platform::win
