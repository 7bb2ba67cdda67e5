// Drives another program's dialogs from outside, for the settings program's
// end-to-end runs under wine: finds a top-level dialog by its caption (no
// window manager draws captions under Xvfb, but the window has its text),
// reads back its controls and acts on them as a user's clicks and keys
// would, through the messages the controls and the dialog manager answer
// across processes.
//
//   dialogdriver COMMAND...
//
// The commands run in order; each is one argument, its parts split at '='
// (the last part takes the rest, so it may hold '=' and ':'):
//   dialog=CAPTION[=SECONDS]  waits (30 s by default) for a visible top-level
//                             window with that caption; later commands act
//                             on it.  Prints "dialog CAPTION client X Y W H"
//                             (the client area on the screen).
//   gone=CAPTION[=SECONDS]    waits until no visible window has that caption.
//   list                      one line per control of the current dialog:
//                             "control ID CLASS enabled=0|1 visible=0|1 text=..."
//                             then, by kind, "check ID N", "trackbar ID POS MIN MAX",
//                             "combo ID COUNT SELECTED" with "combo-item ID I TEXT",
//                             "listbox ID COUNT sel=I,J" with "list-item ID I TEXT".
//   click=ID                  posts BM_CLICK to a button (posted: a button that
//                             opens another dialog does not return until it ends).
//   check=ID=0|1              clicks a check box or radio button until it shows
//                             that state (the dialog hears BN_CLICKED as from a user).
//   trackbar=ID=POS           TBM_SETPOS, then WM_HSCROLL to the dialog as a drag does.
//   combo=ID=INDEX            CB_SETCURSEL, then CBN_SELCHANGE to the dialog.
//   combotext=ID=TEXT         the same for the item with that text.
//   type=ID=TEXT              WM_SETTEXT, then EN_CHANGE to the dialog.
//   select=ID=I,J,...         a list box's selection becomes those rows (none
//                             for an empty list), then LBN_SELCHANGE.
//   tree=ID=A/B/C             opens a tree view's items by their texts, from
//                             below its root, and selects the last.
//   sleep=MS
// Texts are printed in UTF-8 with '\' and line breaks escaped.  Ends with
// "dialogdriver: N commands done" (exit 0) or "error: WHAT" (exit 1): a
// caller checks the words, not wine's exit status alone.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string escaped(const std::wstring& text) {
  std::string out;
  for (char c : narrow(text)) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out.push_back(c);
  }
  return out;
}

struct Failure {
  std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw Failure{what}; }

int number(const std::string& text) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end) fail("not a number: '" + text + "'");
  return static_cast<int>(v);
}

// A message to another process's window, answered within a minute (a
// folder chooser opening a big folder is busy for a while): a program that
// stopped answering fails the command instead of hanging the driver.
LRESULT send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL, 60000, &result))
    fail("the window does not answer message " + std::to_string(message));
  return static_cast<LRESULT>(result);
}

std::wstring windowText(HWND window) {
  // WM_GETTEXT is answered across processes; GetWindowText is not for
  // another process's controls.
  const LRESULT length = send(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT got = send(window, WM_GETTEXT, static_cast<WPARAM>(length + 1), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// A top-level window's caption as the system keeps it, without a message
// to a program that may be busy.
std::wstring caption(HWND window) {
  wchar_t text[512] = {};
  InternalGetWindowText(window, text, 512);
  return text;
}

std::wstring className(HWND window) {
  wchar_t name[128] = {};
  GetClassNameW(window, name, 128);
  return name;
}

struct Search {
  std::wstring caption;
  HWND found = nullptr;
};

BOOL CALLBACK findTopLevel(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (caption(window) != search->caption) return TRUE;
  search->found = window;
  return FALSE;
}

HWND findDialog(const std::string& caption) {
  Search search{wide(caption), nullptr};
  EnumWindows(findTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND waitFor(const std::string& caption, int seconds, bool present) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND window = findDialog(caption);
    if ((window != nullptr) == present) return window;
    if (GetTickCount() - start > static_cast<DWORD>(seconds) * 1000) {
      fail(present ? "no window \"" + caption + "\" within " + std::to_string(seconds) + " s"
                   : "the window \"" + caption + "\" is still there after " + std::to_string(seconds) + " s");
    }
    Sleep(100);
  }
}

HWND controlOf(HWND dialog, int id) {
  if (!dialog) fail("no dialog chosen (dialog=CAPTION first)");
  HWND control = GetDlgItem(dialog, id);
  if (!control) fail("the dialog has no control " + std::to_string(id));
  return control;
}

void notify(HWND dialog, HWND control, WORD code) {
  send(dialog, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

void listItems(HWND control, int id, UINT countMessage, UINT lengthMessage, UINT textMessage, const char* what) {
  const LRESULT count = send(control, countMessage, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = send(control, lengthMessage, static_cast<WPARAM>(i), 0);
    std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
    const LRESULT got = send(control, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(got > 0 ? got : 0));
    std::printf("%s %d %d %s\n", what, id, static_cast<int>(i), escaped(text).c_str());
  }
}

struct Controls {
  std::vector<HWND> found;
};

BOOL CALLBACK collect(HWND window, LPARAM param) {
  reinterpret_cast<Controls*>(param)->found.push_back(window);
  return TRUE;
}

void listControls(HWND dialog) {
  if (!dialog) fail("no dialog chosen (dialog=CAPTION first)");
  Controls controls;
  EnumChildWindows(dialog, collect, reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls.found) {
    // Only the dialog's own controls: a combo box's edit or list is its part.
    if (GetParent(control) != dialog) continue;
    const int id = static_cast<short>(GetDlgCtrlID(control));
    const std::wstring cls = className(control);
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    std::printf("control %d %s enabled=%d visible=%d text=%s\n", id, narrow(cls).c_str(),
                IsWindowEnabled(control) ? 1 : 0, (style & WS_VISIBLE) ? 1 : 0, escaped(windowText(control)).c_str());
    if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
      const LONG type = style & BS_TYPEMASK;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
          type == BS_3STATE || type == BS_AUTO3STATE)
        std::printf("check %d %d\n", id, static_cast<int>(send(control, BM_GETCHECK, 0, 0)));
    } else if (lstrcmpiW(cls.c_str(), TRACKBAR_CLASSW) == 0) {
      std::printf("trackbar %d %d %d %d\n", id, static_cast<int>(send(control, TBM_GETPOS, 0, 0)),
                  static_cast<int>(send(control, TBM_GETRANGEMIN, 0, 0)),
                  static_cast<int>(send(control, TBM_GETRANGEMAX, 0, 0)));
    } else if (lstrcmpiW(cls.c_str(), L"ComboBox") == 0) {
      std::printf("combo %d %d %d\n", id, static_cast<int>(send(control, CB_GETCOUNT, 0, 0)),
                  static_cast<int>(send(control, CB_GETCURSEL, 0, 0)));
      listItems(control, id, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, "combo-item");
    } else if (lstrcmpiW(cls.c_str(), L"ListBox") == 0) {
      const LRESULT count = send(control, LB_GETCOUNT, 0, 0);
      std::string selected;
      for (LRESULT i = 0; i < count; ++i) {
        if (send(control, LB_GETSEL, static_cast<WPARAM>(i), 0) <= 0) continue;
        if (!selected.empty()) selected += ',';
        selected += std::to_string(i);
      }
      std::printf("listbox %d %d sel=%s\n", id, static_cast<int>(count), selected.c_str());
      listItems(control, id, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, "list-item");
    }
  }
}

bool isCheckable(HWND control) {
  const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON ||
         type == BS_3STATE || type == BS_AUTO3STATE;
}

// A tree view's item texts live in its own process: the item and its text
// buffer are written and read there.
class RemoteItem {
 public:
  explicit RemoteItem(HWND tree) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tree, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!process_) fail("the tree's process cannot be opened");
    memory_ = static_cast<char*>(
        VirtualAllocEx(process_, nullptr, sizeof(TVITEMW) + kChars * sizeof(wchar_t), MEM_COMMIT, PAGE_READWRITE));
    if (!memory_) fail("no memory in the tree's process");
  }
  ~RemoteItem() {
    if (memory_) VirtualFreeEx(process_, memory_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteItem(const RemoteItem&) = delete;
  RemoteItem& operator=(const RemoteItem&) = delete;

  std::wstring text(HWND tree, HTREEITEM item) {
    TVITEMW request{};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = reinterpret_cast<wchar_t*>(memory_ + sizeof(TVITEMW));
    request.cchTextMax = kChars;
    const wchar_t none = 0;
    WriteProcessMemory(process_, memory_ + sizeof(TVITEMW), &none, sizeof none, nullptr);
    WriteProcessMemory(process_, memory_, &request, sizeof request, nullptr);
    send(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(memory_));
    std::wstring out(kChars, L'\0');
    ReadProcessMemory(process_, memory_ + sizeof(TVITEMW), out.data(), kChars * sizeof(wchar_t), nullptr);
    out.resize(wcsnlen(out.c_str(), kChars));
    return out;
  }

 private:
  static constexpr int kChars = 260;
  HANDLE process_ = nullptr;
  char* memory_ = nullptr;
};

// Opens a tree view down a path of item texts ("My Computer/(Z:)/tmp"), as
// a user does with the keyboard: each item selected, then Right to open it
// (the owner fills an item's children when it opens); the last is left
// selected.
void openTreePath(HWND tree, const std::string& path) {
  RemoteItem remote(tree);
  HTREEITEM item = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (!item) fail("the tree is empty");
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    const std::wstring want = wide(path.substr(at, slash - at));
    // The item opens: its children are there once it has.
    send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    send(tree, WM_KEYDOWN, VK_RIGHT, 0);
    HTREEITEM child =
        reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
    std::string seen;
    while (child && remote.text(tree, child) != want) {
      seen += " \"" + narrow(remote.text(tree, child)) + "\"";
      child = reinterpret_cast<HTREEITEM>(send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
    }
    if (!child) fail("no item \"" + narrow(want) + "\" in the tree, only" + seen);
    item = child;
    at = slash + 1;
  }
  send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  std::printf("tree %s\n", path.c_str());
}

// Splits "verb=a=b" into at most `parts` parts, the last taking the rest.
std::vector<std::string> split(const std::string& command, size_t parts) {
  std::vector<std::string> out;
  size_t at = 0;
  while (out.size() + 1 < parts) {
    const size_t eq = command.find('=', at);
    if (eq == std::string::npos) break;
    out.push_back(command.substr(at, eq - at));
    at = eq + 1;
  }
  out.push_back(command.substr(at));
  return out;
}

void need(const std::vector<std::string>& parts, size_t count, const std::string& command) {
  if (parts.size() < count) fail("'" + command + "' needs " + std::to_string(count - 1) + " argument(s)");
}

void run(const std::string& command, HWND& dialog) {
  const std::string verb = split(command, 2)[0];
  if (verb == "dialog" || verb == "gone") {
    // A caption may hold '=': a number after the last one is the wait.
    std::string caption = command.substr(verb.size() + 1);
    int seconds = 30;
    const size_t eq = caption.rfind('=');
    if (eq != std::string::npos && eq + 1 < caption.size() &&
        caption.find_first_not_of("0123456789", eq + 1) == std::string::npos) {
      seconds = number(caption.substr(eq + 1));
      caption.resize(eq);
    }
    if (verb == "gone") {
      waitFor(caption, seconds, false);
      std::printf("gone %s\n", caption.c_str());
      if (dialog && !IsWindow(dialog)) dialog = nullptr;
      return;
    }
    dialog = waitFor(caption, seconds, true);
    RECT client{};
    GetClientRect(dialog, &client);
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    std::printf("dialog %s client %ld %ld %ld %ld\n", caption.c_str(), origin.x, origin.y, client.right, client.bottom);
  } else if (verb == "list") {
    listControls(dialog);
  } else if (verb == "click") {
    const auto p = split(command, 2);
    need(p, 2, command);
    HWND control = controlOf(dialog, number(p[1]));
    if (!IsWindowEnabled(control)) fail("control " + p[1] + " is disabled");
    PostMessageW(control, BM_CLICK, 0, 0);
    std::printf("clicked %s\n", p[1].c_str());
  } else if (verb == "check") {
    const auto p = split(command, 3);
    need(p, 3, command);
    HWND control = controlOf(dialog, number(p[1]));
    if (!isCheckable(control)) fail("control " + p[1] + " is no check box or radio button");
    if (!IsWindowEnabled(control)) fail("control " + p[1] + " is disabled");
    const LRESULT want = number(p[2]);
    for (int i = 0; i < 3 && send(control, BM_GETCHECK, 0, 0) != want; ++i) send(control, BM_CLICK, 0, 0);
    const LRESULT now = send(control, BM_GETCHECK, 0, 0);
    std::printf("check %s %d\n", p[1].c_str(), static_cast<int>(now));
    if (now != want) fail("control " + p[1] + " does not take the state " + p[2]);
  } else if (verb == "trackbar") {
    const auto p = split(command, 3);
    need(p, 3, command);
    HWND control = controlOf(dialog, number(p[1]));
    const int position = number(p[2]);
    send(control, TBM_SETPOS, TRUE, position);
    const LRESULT now = send(control, TBM_GETPOS, 0, 0);
    send(dialog, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, now), reinterpret_cast<LPARAM>(control));
    send(dialog, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(control));
    std::printf("trackbar %s %d\n", p[1].c_str(), static_cast<int>(now));
  } else if (verb == "combo" || verb == "combotext") {
    const auto p = split(command, 3);
    need(p, 3, command);
    HWND control = controlOf(dialog, number(p[1]));
    LRESULT index = 0;
    if (verb == "combo") {
      index = number(p[2]);
    } else {
      const std::wstring text = wide(p[2]);
      index = send(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
      if (index == CB_ERR) fail("control " + p[1] + " has no item \"" + p[2] + "\"");
    }
    if (send(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0) == CB_ERR)
      fail("control " + p[1] + " has no item " + std::to_string(index));
    notify(dialog, control, CBN_SELCHANGE);
    std::printf("combo %s %d\n", p[1].c_str(), static_cast<int>(send(control, CB_GETCURSEL, 0, 0)));
  } else if (verb == "type") {
    const auto p = split(command, 3);
    need(p, 3, command);
    HWND control = controlOf(dialog, number(p[1]));
    const std::wstring text = wide(p[2]);
    send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    notify(dialog, control, EN_CHANGE);
    std::printf("typed %s %s\n", p[1].c_str(), escaped(windowText(control)).c_str());
  } else if (verb == "select") {
    const auto p = split(command, 3);
    need(p, 3, command);
    HWND control = controlOf(dialog, number(p[1]));
    send(control, LB_SETSEL, FALSE, -1);
    std::string rows = p[2];
    size_t at = 0;
    while (at < rows.size()) {
      size_t comma = rows.find(',', at);
      if (comma == std::string::npos) comma = rows.size();
      const int row = number(rows.substr(at, comma - at));
      if (send(control, LB_SETSEL, TRUE, row) == LB_ERR) fail("list " + p[1] + " has no row " + rows);
      at = comma + 1;
    }
    notify(dialog, control, LBN_SELCHANGE);
    std::printf("selected %s %s\n", p[1].c_str(), rows.c_str());
  } else if (verb == "tree") {
    const auto p = split(command, 3);
    need(p, 3, command);
    openTreePath(controlOf(dialog, number(p[1])), p[2]);
  } else if (verb == "sleep") {
    const auto p = split(command, 2);
    need(p, 2, command);
    Sleep(static_cast<DWORD>(number(p[1])));
  } else {
    fail("unknown command '" + command + "'");
  }
  std::fflush(stdout);
}

}  // namespace

int main() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2) {
    std::printf("error: usage: dialogdriver COMMAND...\n");
    return 1;
  }
  HWND dialog = nullptr;
  int done = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string command = narrow(argv[i]);
    try {
      run(command, dialog);
    } catch (const Failure& f) {
      std::printf("error: %s: %s\n", command.c_str(), f.what.c_str());
      std::fflush(stdout);
      LocalFree(argv);
      return 1;
    }
    ++done;
  }
  LocalFree(argv);
  std::printf("dialogdriver: %d commands done\n", done);
  return 0;
}
