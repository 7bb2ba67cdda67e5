#pragma once
// The basic Win32 vocabulary the system is written in: integer kinds, result
// codes, handles, rectangles and the word packings of message parameters.
#include <cstdint>
#include <type_traits>

#if defined(_WINDEF_)
#error "the platform's headers come before <windows.h>: include platform/base/windows/win32.h"
#endif

// Declared inline here, where it first opens, so that platform::RECT names
// it too; the other headers reopen it as platform::win32.
namespace platform {
inline namespace win32 {
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using BOOL = int32_t;
using HRESULT = int32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

// Handles are opaque pointer-sized values of one type per kind, so that a
// monitor cannot be passed where a window is meant.  The value 0 (H{}) is the
// null handle of every kind.
enum class HWND : std::uintptr_t {};
enum class HINSTANCE : std::uintptr_t {};
enum class HMENU : std::uintptr_t {};
enum class HMONITOR : std::uintptr_t {};
enum class HDC : std::uintptr_t {};
enum class HGDIOBJ : std::uintptr_t {};
enum class HBRUSH : std::uintptr_t {};
enum class HFONT : std::uintptr_t {};
enum class HICON : std::uintptr_t {};
enum class HCURSOR : std::uintptr_t {};
enum class HMODULE : std::uintptr_t {};  // a loaded library
}  // namespace win32
}  // namespace platform

namespace platform {

template <class H>
concept Handle = std::is_enum_v<H> && std::is_same_v<std::underlying_type_t<H>, std::uintptr_t>;

template <Handle H>
constexpr bool isNull(H handle) {
  return handle == H{};
}
// The number behind a handle and back, for where a handle meets a back end's
// own ids (an X11 window id, an SDL display index, a table key).
template <Handle H>
constexpr std::uintptr_t handleValue(H handle) {
  return static_cast<std::uintptr_t>(handle);
}
template <Handle H>
constexpr H handleOf(std::uintptr_t value) {
  return static_cast<H>(value);
}

}  // namespace platform

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

namespace platform::win32 {

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LONG MAKELONG(WORD lo, WORD hi) {
  return static_cast<LONG>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}
// Signed coordinates packed in an LPARAM (GET_X_LPARAM / GET_Y_LPARAM).
constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lp))); }
constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lp))); }

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
};
struct POINT {
  LONG x = 0, y = 0;
};

constexpr int MAX_PATH = 260;

// A COM interface or device identifier (the 16 bytes in Windows' order).
struct GUID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};
  bool operator==(const GUID& o) const {
    for (int i = 0; i < 8; ++i)
      if (Data4[i] != o.Data4[i]) return false;
    return Data1 == o.Data1 && Data2 == o.Data2 && Data3 == o.Data3;
  }
  bool operator!=(const GUID& o) const { return !(*this == o); }
};
static_assert(sizeof(GUID) == 16, "a GUID is 16 bytes");
}  // namespace platform::win32

// The calling convention of the functions a system library exports and of
// the callbacks the system calls (WINAPI, CALLBACK): __stdcall on 32-bit
// Windows, where the callee pops its arguments, so a pointer to such a
// function must say so or every call through it unbalances the stack; the
// platform's one convention elsewhere.
#if defined(_WIN32) && defined(__i386__)
#define LM_WINAPI __attribute__((stdcall))
#else
#define LM_WINAPI
#endif

// The system above the platform is written in this vocabulary (the names
// above and those of window.h, d3d8.h, d3dx.h, sound.h, registry.h, dialog.h
// and clock.h, all in platform::win32) and sees it unqualified.  The
// platform's own files see it only as platform::..., because the Windows back
// end also includes <windows.h>, <d3d8.h> and <dsound.h>, whose types of the
// same names differ (DWORD is an unsigned long there) and whose constants are
// macros: a back-end file includes the platform's headers first, then the
// system's, as platform/base/windows/win32.h does.
#ifndef LM_PLATFORM_OWN_CODE
using namespace platform::win32;
#endif
