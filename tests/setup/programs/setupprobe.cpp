// What the installer's tests under wine cannot see from Linux, asked of the
// Windows side: shell links read back through IShellLinkW, the special
// folders, and the pages of a running setup.exe found by their controls and
// driven or read across processes.
//
//   setupprobe link FILE.lnk           path, arguments, working folder, description, icon
//   setupprobe folders                 the special folders the installer uses
//   setupprobe window CLASS            a top-level window of that class: rect, client rect, shown, maximized
//   setupprobe wait KEY SECONDS        waits for a shown dialog holding control KEY; its caption and rect
//   setupprobe get KEY ID              control ID of that dialog: text, checked, enabled, visible, rect
//   setupprobe click KEY ID            BM_CLICK on it
//   setupprobe settext KEY ID TEXT     WM_SETTEXT
//   setupprobe short PATH              its short (8.3) name
//   setupprobe acl PATH                its access list: protected, each entry (allow/deny SID mask), this user
//   setupprobe keepsacl DIR            kept=1 when a folder made in DIR with a protected access list reads
//                                      back protected (wine keeps access lists only where it can store them)
//   setupprobe reg KEY                 key=present|absent, then value:NAME=DATA for each value (HKCU\... or
//                                      HKLM\...; text as UTF-8 through the wide calls, a number in decimal)
// Every answer ends with the line "setupprobe: done"; a failure says why on
// standard error and exits with 1 (3: no such dialog).
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The first call returns the length including the terminator. Zero (failure) or 1 (empty input)
// both give an empty string; otherwise the terminator is cut off after conversion.
std::string narrow(const wchar_t* s) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
  out.resize(size_t(n - 1));
  return out;
}

// Same two-step conversion as narrow, from UTF-8 to UTF-16, with the same empty result on failure
// or empty input.
std::wstring wide(const std::string& s) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 1) return {};
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), n);
  out.resize(size_t(n - 1));
  return out;
}

// Exit status 1 by default, 3 when no dialog or window is found, 2 for usage errors.
int fail(const std::string& why, int status = 1) {
  std::fprintf(stderr, "setupprobe: %s\n", why.c_str());
  return status;
}

// Flushes so the closing line is written out before the process returns to its caller.
int done() {
  std::printf("setupprobe: done\n");
  std::fflush(stdout);
  return 0;
}

void printRect(const char* name, const RECT& r) {
  std::printf("%s=%ld,%ld,%ld,%ld\n", name, long(r.left), long(r.top), long(r.right), long(r.bottom));
}

// The link is loaded through the shell link's IPersistFile. Status stays 1 unless every step
// succeeds, and the interfaces are released before COM is uninitialized. A failed CoInitializeEx
// returns before CoUninitialize, which only pairs with a successful start.
int readLink(const std::string& file) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return fail("no COM");
  int status = 1;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    fail("no shell link object");
  } else if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    fail("the shell link has no IPersistFile");
  } else if (FAILED(persist->Load(wide(file).c_str(), STGM_READ))) {
    fail("cannot load " + file);
  } else {
    // One buffer is reused for each field, cleared between reads so a getter that writes nothing
    // prints empty rather than the previous field.
    wchar_t text[MAX_PATH * 2] = {};
    WIN32_FIND_DATAW found{};
    // SLGP_RAWPATH gives the path as stored, with environment variables unexpanded.
    link->GetPath(text, MAX_PATH * 2, &found, SLGP_RAWPATH);
    std::printf("path=%s\n", narrow(text).c_str());
    text[0] = 0;
    link->GetArguments(text, MAX_PATH * 2);
    std::printf("arguments=%s\n", narrow(text).c_str());
    text[0] = 0;
    link->GetWorkingDirectory(text, MAX_PATH * 2);
    std::printf("workdir=%s\n", narrow(text).c_str());
    text[0] = 0;
    link->GetDescription(text, MAX_PATH * 2);
    std::printf("description=%s\n", narrow(text).c_str());
    text[0] = 0;
    // Stays -1 if GetIconLocation does not set it.
    int icon = -1;
    link->GetIconLocation(text, MAX_PATH * 2, &icon);
    std::printf("icon=%s,%d\n", narrow(text).c_str(), icon);
    status = done();
  }
  if (persist) persist->Release();
  if (link) link->Release();
  CoUninitialize();
  return status;
}

int folders() {
  const struct {
    const char* name;
    int csidl;
  } places[] = {{"programs", CSIDL_PROGRAMS},
                {"desktop", CSIDL_DESKTOPDIRECTORY},
                {"windows", CSIDL_WINDOWS},
                {"programfiles", CSIDL_PROGRAM_FILES}};
  // Stops at the first folder the shell cannot give, naming it on standard error.
  for (const auto& p : places) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, p.csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return fail(p.name);
    std::printf("%s=%s\n", p.name, narrow(path).c_str());
  }
  wchar_t temp[MAX_PATH] = {};
  // The temp path is printed without checking the call; a failure leaves it empty.
  GetTempPathW(MAX_PATH, temp);
  std::printf("temp=%s\n", narrow(temp).c_str());
  return done();
}

// Carried through EnumWindows' LPARAM: the control id to look for in, the matching dialog out.
struct Search {
  int key = 0;
  HWND found = nullptr;
};

BOOL CALLBACK findDialog(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  wchar_t cls[64] = {};
  GetClassNameW(window, cls, 64);
  // Skips windows that are not of the standard dialog class "#32770" or are not visible. This
  // keeps hidden pages that share control ids out of the search.
  if (std::wstring(cls) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  if (!GetDlgItem(window, s->key)) return TRUE;
  s->found = window;
  // Returning FALSE stops the enumeration, so the first match in EnumWindows' order wins.
  return FALSE;
}

HWND dialogWith(int key) {
  Search s;
  s.key = key;
  EnumWindows(findDialog, reinterpret_cast<LPARAM>(&s));
  // Null when no visible dialog holds the control.
  return s.found;
}

std::string windowText(HWND window) {
  wchar_t text[4096] = {};
  DWORD_PTR got = 0;
  // The timeout keeps a hung setup.exe from blocking the probe. The zeroed buffer gives an empty
  // string on timeout, and text is cut at 4095 characters.
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &got);
  return narrow(text);
}

int waitDialog(int key, double seconds) {
  // The comparison below uses the wrapped difference, so the deadline still works if the 32-bit
  // tick count rolls over. The dialog is polled every 100 ms.
  const DWORD until = GetTickCount() + DWORD(seconds * 1000);
  for (;;) {
    if (HWND d = dialogWith(key)) {
      std::printf("caption=%s\n", windowText(d).c_str());
      RECT r{};
      GetWindowRect(d, &r);
      printRect("rect", r);
      return done();
    }
    // Reports status 3 when the deadline passes with no matching dialog, as the file's header
    // promises.
    if (int(GetTickCount() - until) >= 0) return fail("no dialog with control " + std::to_string(key), 3);
    Sleep(100);
  }
}

int windowOfClass(const std::string& name) {
  // Only the first window FindWindowW returns for the class is reported.
  HWND w = FindWindowW(wide(name).c_str(), nullptr);
  if (!w) return fail("no window of class " + name, 3);
  RECT r{};
  GetWindowRect(w, &r);
  printRect("rect", r);
  RECT c{};
  GetClientRect(w, &c);
  POINT origin{0, 0};
  ClientToScreen(w, &origin);
  // The client rectangle starts at 0,0; moving it by the client origin's screen position puts it
  // in the same screen coordinates as rect.
  OffsetRect(&c, origin.x, origin.y);
  printRect("client", c);
  std::printf("caption=%s\nshown=%d\nmaximized=%d\n", windowText(w).c_str(), IsWindowVisible(w) ? 1 : 0,
              IsZoomed(w) ? 1 : 0);
  // Its child windows (the view that paints).
  HWND child = GetWindow(w, GW_CHILD);
  // GW_CHILD then GW_HWNDNEXT walks only direct children, in Z order.
  for (; child; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t cls[64] = {};
    GetClassNameW(child, cls, 64);
    RECT cr{};
    GetWindowRect(child, &cr);
    std::printf("child=%s %ld,%ld,%ld,%ld\n", narrow(cls).c_str(), long(cr.left), long(cr.top), long(cr.right),
                long(cr.bottom));
  }
  return done();
}

int control(const std::string& verb, int key, int id, const std::string& text) {
  HWND d = dialogWith(key);
  // A missing dialog gives status 3, while a missing control in a found dialog gives 1.
  if (!d) return fail("no dialog with control " + std::to_string(key), 3);
  HWND c = GetDlgItem(d, id);
  if (!c) return fail("the dialog has no control " + std::to_string(id));
  DWORD_PTR result = 0;
  if (verb == "get") {
    // One line: a line end of the text is written \n.
    std::string text1;
    // Carriage returns are dropped and line feeds written as a backslash and n, so CRLF text stays
    // on the single text= line.
    for (char ch : windowText(c)) {
      if (ch == '\n')
        text1 += "\\n";
      else if (ch != '\r')
        text1 += ch;
    }
    std::printf("text=%s\n", text1.c_str());
    // result stays 0 if the send times out.
    SendMessageTimeoutW(c, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
    std::printf("checked=%d\nenabled=%d\nvisible=%d\n", int(result), IsWindowEnabled(c) ? 1 : 0,
                (GetWindowLongW(c, GWL_STYLE) & WS_VISIBLE) ? 1 : 0);
    RECT r{};
    GetWindowRect(c, &r);
    printRect("rect", r);
    // How wide its text is in its own font (for a label cut short).
    const std::wstring label = wide(windowText(c));
    HDC dc = GetDC(c);
    // The control's font is selected so the measured width matches what the control draws; the old
    // object is put back before the DC is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(c, WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32W(dc, label.c_str(), int(label.size()), &extent);
    SelectObject(dc, old);
    ReleaseDC(c, dc);
    std::printf("textwidth=%ld\n", long(extent.cx));
    return done();
  }
  if (verb == "click") {
    // The send returns only after the dialog has handled the click, which may run page code, hence
    // the longer timeout.
    if (!SendMessageTimeoutW(c, BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 10000, &result)) return fail("the click hung");
    return done();
  }
  if (verb == "settext") {
    const std::wstring w = wide(text);
    // A failed or timed-out send is reported; otherwise the text is set by the time done() prints.
    if (!SendMessageTimeoutW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(w.c_str()), SMTO_ABORTIFHUNG, 5000, &result))
      return fail("WM_SETTEXT hung");
    return done();
  }
  return fail("unknown command " + verb);
}

int shortName(const std::string& path) {
  wchar_t out[MAX_PATH] = {};
  // Zero means failure, and a value of MAX_PATH or more is the size the buffer would need; both
  // are reported as failures.
  const DWORD n = GetShortPathNameW(wide(path).c_str(), out, MAX_PATH);
  if (n == 0 || n >= MAX_PATH)
    return fail("no short name for " + path + " (error " + std::to_string(GetLastError()) + ")");
  std::printf("short=%s\n", narrow(out).c_str());
  return done();
}

std::string sidText(PSID sid) {
  wchar_t* text = nullptr;
  // Gives "?" when the SID cannot be converted; a converted string is freed with LocalFree.
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  const std::string out = narrow(text);
  LocalFree(text);
  return out;
}

int accessList(const std::string& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  const DWORD r = GetNamedSecurityInfoW(wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                        &dacl, nullptr, &sd);
  // The call's own error code is reported, since GetNamedSecurityInfoW returns it instead of
  // setting the last error.
  if (r != ERROR_SUCCESS) return fail("no access list for " + path + " (error " + std::to_string(r) + ")");
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  std::printf("protected=%d\n", (control & SE_DACL_PROTECTED) ? 1 : 0);
  // dacl=0 means the descriptor has no access list at all, and then no entries are listed.
  std::printf("dacl=%d\n", dacl ? 1 : 0);
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) continue;
    const auto* head = static_cast<ACE_HEADER*>(ace);
    if (head->AceType == ACCESS_ALLOWED_ACE_TYPE || head->AceType == ACCESS_DENIED_ACE_TYPE) {
      const auto* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
      // Allow and deny entries share the ACCESS_ALLOWED_ACE layout, so the SID is read at SidStart
      // for both. The mask is printed as 8 hex digits and the flags as 2.
      std::printf("ace=%s %s %08lx %02x\n", head->AceType == ACCESS_ALLOWED_ACE_TYPE ? "allow" : "deny",
                  sidText(const_cast<DWORD*>(&a->SidStart)).c_str(), static_cast<unsigned long>(a->Mask),
                  head->AceFlags);
    } else {
      std::printf("ace=other %d\n", head->AceType);
    }
  }
  // Freed only after the loop because dacl points into sd.
  LocalFree(sd);
  HANDLE token = nullptr;
  // The running user's SID is printed last so a caller can match it against the entries; a failed
  // token query omits the line.
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    BYTE buffer[512];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size))
      std::printf("user=%s\n", sidText(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid).c_str());
    CloseHandle(token);
  }
  return done();
}

int keepsAccessLists(const std::string& dir) {
  // The process id keeps the test folder's name distinct across probes run side by side.
  const std::wstring path = wide(dir) + L"\\setupprobe-acl-" + std::to_wstring(GetCurrentProcessId());
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // "D:P" marks the access list protected, the flag read back below.
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;WD)", SDDL_REVISION_1, &descriptor,
                                                            nullptr))
    return fail("no descriptor (error " + std::to_string(GetLastError()) + ")");
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.lpSecurityDescriptor = descriptor;
  const bool made = CreateDirectoryW(path.c_str(), &attributes);
  LocalFree(descriptor);
  if (!made) return fail("no folder in " + dir + " (error " + std::to_string(GetLastError()) + ")");
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &sd) == ERROR_SUCCESS) {
    GetSecurityDescriptorControl(sd, &control, &revision);
    LocalFree(sd);
  }
  // The folder is removed whatever the read gave.
  RemoveDirectoryW(path.c_str());
  // control stays 0 when reading the descriptor fails, so that also gives kept=0.
  std::printf("kept=%d\n", (control & SE_DACL_PROTECTED) ? 1 : 0);
  return done();
}

// The registry read through the wide calls: wine's reg.exe writes its
// answer in the console's code page, which loses the letters outside it.
int registryKey(const std::string& path) {
  // The root is the text before the first backslash; a path without one opens the root itself with
  // an empty subkey.
  const size_t cut = path.find('\\');
  const std::string rootName = path.substr(0, cut);
  HKEY root = nullptr;
  if (rootName == "HKCU" || rootName == "HKEY_CURRENT_USER")
    root = HKEY_CURRENT_USER;
  else if (rootName == "HKLM" || rootName == "HKEY_LOCAL_MACHINE")
    root = HKEY_LOCAL_MACHINE;
  else
    return fail("no such registry root: " + rootName);
  HKEY key = nullptr;
  const LONG opened =
      RegOpenKeyExW(root, wide(cut == std::string::npos ? "" : path.substr(cut + 1)).c_str(), 0, KEY_READ, &key);
  // A missing key is a normal answer ending in done, not a failure.
  if (opened == ERROR_FILE_NOT_FOUND) {
    std::printf("key=absent\n");
    return done();
  }
  if (opened != ERROR_SUCCESS) return fail("cannot open " + path + " (error " + std::to_string(opened) + ")");
  std::printf("key=present\n");
  for (DWORD i = 0;; ++i) {
    // 16384 characters hold any value name with its terminator. Both lengths are reset on each
    // pass because RegEnumValueW overwrites them.
    wchar_t name[16384];
    DWORD nameLength = 16384;
    DWORD type = 0;
    std::vector<BYTE> data(65536);
    DWORD size = DWORD(data.size());
    const LONG r = RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data.data(), &size);
    // Values are taken by index until the registry says there are no more; a value over 64 KiB
    // fails the whole read.
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) {
      RegCloseKey(key);
      return fail("cannot read the values of " + path + " (error " + std::to_string(r) + ")");
    }
    std::string value;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value = narrow(text.c_str());
    } else if (type == REG_DWORD && size == 4) {
      DWORD number = 0;
      std::memcpy(&number, data.data(), 4);
      value = std::to_string(number);
    } else {
      value = "(type " + std::to_string(type) + ")";
    }
    std::printf("value:%s=%s\n", narrow(name).c_str(), value.c_str());
  }
  RegCloseKey(key);
  return done();
}

}  // namespace

int main() {
  int argc = 0;
  // The wide command line is split and converted to UTF-8, so non-ASCII paths and texts reach the
  // commands intact.
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  LocalFree(argv);
  // Each command needs its exact argument count; any other count falls through to the usage
  // message.
  if (args.size() == 2 && args[0] == "link") return readLink(args[1]);
  if (args.size() == 1 && args[0] == "folders") return folders();
  if (args.size() == 2 && args[0] == "window") return windowOfClass(args[1]);
  // atoi and atof give 0 for text that is not a number, which for wait means a deadline that has
  // already passed.
  if (args.size() == 3 && args[0] == "wait") return waitDialog(std::atoi(args[1].c_str()), std::atof(args[2].c_str()));
  if (args.size() == 3 && (args[0] == "get" || args[0] == "click"))
    return control(args[0], std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), "");
  if (args.size() == 2 && args[0] == "short") return shortName(args[1]);
  if (args.size() == 2 && args[0] == "acl") return accessList(args[1]);
  if (args.size() == 2 && args[0] == "keepsacl") return keepsAccessLists(args[1]);
  if (args.size() == 2 && args[0] == "reg") return registryKey(args[1]);
  if (args.size() == 4 && args[0] == "settext")
    return control(args[0], std::atoi(args[1].c_str()), std::atoi(args[2].c_str()), args[3]);
  // Unknown commands or wrong counts exit with status 2.
  return fail(
      "usage: setupprobe link FILE | folders | window CLASS | wait KEY SECONDS | get KEY ID | click KEY ID | "
      "settext KEY ID TEXT | short PATH | acl PATH | reg KEY",
      2);
}
