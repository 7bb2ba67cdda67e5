// The Win32 dialog host's layout.  Every size is in dialog units, so that
// the dialog manager scales the whole dialog with its font.  The rows follow
// the GTK host's: a control starts a row unless it asks for the row before
// it (kSameRow); the controls that take the free width share it; list boxes,
// text boxes and tabs take the free height.
#include "platform/dialog/win32/layout.h"

#include <algorithm>
#include <map>

#include "platform/dialog/dialogcore.h"

// The platform's vocabulary before the system's headers.
#include "platform/base/windows/win32.h"

#include "platform/base/windows/utf16.h"

namespace platform::win {

namespace {

constexpr int kMargin = 7;     // around the dialog's content
constexpr int kGap = 4;        // between the controls of a row
constexpr int kRowGap = 4;     // between rows
constexpr int kGroupSide = 7;  // inside a group's frame, left and right
constexpr int kGroupTop = 11;  // below a group's frame with a title
constexpr int kGroupTopBare = 8;
constexpr int kGroupBottom = 6;
constexpr int kTabSide = 6;  // inside a tab control
constexpr int kTabTop = 18;  // its row of tabs
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kDropHeight = 96;  // the dropped list of a drop-down

bool expandsByDefault(const DialogControl& c) {
  switch (c.kind) {
    case ControlKind::trackbar:
    case ControlKind::listBox:
    case ControlKind::textBox:
    case ControlKind::progress:
    case ControlKind::tab:
    case ControlKind::group: return true;
    case ControlKind::edit: return !(c.style & ControlStyle::kDigitsOnly);
    // A text the procedure fills in (one with an id of its own) gets the
    // room its row has: its words are not known when the dialog is laid out.
    case ControlKind::text: return c.id != IDC_STATIC && !(c.style & ControlStyle::kLabelsNext);
    default: return false;
  }
}

bool growsTall(ControlKind kind) {
  return kind == ControlKind::listBox || kind == ControlKind::textBox || kind == ControlKind::tab;
}

bool isContainer(ControlKind kind) { return kind == ControlKind::group || kind == ControlKind::tab; }

bool hidden(const DialogControl& c) { return c.style & ControlStyle::kHidden; }

class Layout {
 public:
  Layout(const DialogTemplate& t, TextMeasure& m) : t_(t), m_(m) {
    for (size_t i = 0; i < t.controls.size(); ++i) {
      const DialogControl& c = t.controls[i];
      if (isContainer(c.kind) && c.id != IDC_STATIC && !containers_.count(c.id)) containers_[c.id] = i;
    }
    rows_[0];
    for (size_t i = 0; i < t.controls.size(); ++i) {
      const DialogControl& c = t.controls[i];
      if (c.style & ControlStyle::kButtonRow) {
        buttons_.push_back(i);
        continue;
      }
      if (c.style & ControlStyle::kBeside) {
        beside_.push_back(i);
        continue;
      }
      const int box = containerOf(c);
      std::vector<Row>& rows = rows_[box];
      if ((c.style & ControlStyle::kSameRow) && !rows.empty())
        rows.back().items.push_back(i);
      else
        rows.push_back(Row{{i}});
    }
    // Which controls share their row with others (texts there keep to one line).
    for (auto& [box, rows] : rows_)
      for (const Row& row : rows)
        for (size_t i : row.items) shared_[i] = visibleCount(row) > 1;
    alignTrackbars();
    placed_.resize(t.controls.size());
    for (size_t i = 0; i < t.controls.size(); ++i) placed_[i].def = &t.controls[i];
  }

  DialogLayout run() {
    const int contentNatural = naturalInner(0);
    int besideWidth = 0, besideHeight = 0;
    for (size_t i : beside_) {
      if (hidden(t_.controls[i])) continue;
      besideWidth = std::max(besideWidth, natural(i));
      besideHeight += (besideHeight ? kRowGap : 0) + naturalHeight(i, natural(i));
    }
    int buttonsWidth = 0;
    for (size_t i : buttons_)
      if (!hidden(t_.controls[i])) buttonsWidth += (buttonsWidth ? kGap : 0) + natural(i);
    const int besideSpace = besideWidth ? kMargin + besideWidth : 0;
    int width = std::max({t_.width, 2 * kMargin + contentNatural + besideSpace, 2 * kMargin + buttonsWidth});
    const int contentWidth = width - 2 * kMargin - besideSpace;
    const int buttonSpace = buttonsWidth ? kMargin + kButtonHeight : 0;

    int body = std::max(layOutRows(0, kMargin, kMargin, contentWidth, 0), besideHeight);
    int height = kMargin + body + buttonSpace + kMargin;
    if (height < t_.height) {
      // The template's height is the least: the rows that grow take the rest
      // (where none grows, every row a share).
      const int extra = t_.height - height;
      body = std::max(layOutRows(0, kMargin, kMargin, contentWidth, extra), besideHeight);
      height = std::max(t_.height, kMargin + body + buttonSpace + kMargin);
    }

    int y = kMargin;
    for (size_t i : beside_) {
      PlacedControl& p = placed_[i];
      p.cx = natural(i);
      p.cy = naturalHeight(i, p.cx);
      p.x = width - kMargin - besideWidth;
      p.y = y;
      if (!hidden(t_.controls[i])) y += p.cy + kRowGap;
    }
    int x = width - kMargin;
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
      PlacedControl& p = placed_[*it];
      p.cx = natural(*it);
      p.cy = kButtonHeight;
      p.x = x - p.cx;
      p.y = height - kMargin - kButtonHeight;
      if (!hidden(t_.controls[*it])) x = p.x - kGap;
    }

    DialogLayout out;
    out.width = width;
    out.height = height;
    out.controls = placed_;
    return out;
  }

 private:
  struct Row {
    std::vector<size_t> items;
  };

  int containerOf(const DialogControl& c) const { return containers_.count(c.group) ? c.group : 0; }

  int visibleCount(const Row& row) const {
    int n = 0;
    for (size_t i : row.items) n += hidden(t_.controls[i]) ? 0 : 1;
    return n;
  }

  // The texts before and after the trackbars of a dialog take one width each,
  // so that the trackbars line up.
  void alignTrackbars() {
    std::vector<std::pair<const Row*, size_t>> bars;
    for (auto& [box, rows] : rows_)
      for (const Row& row : rows)
        for (size_t k = 0; k < row.items.size(); ++k)
          if (t_.controls[row.items[k]].kind == ControlKind::trackbar) bars.push_back({&row, k});
    if (bars.size() < 2) return;
    int before = 0, after = 0;
    auto isText = [&](size_t i) { return t_.controls[i].kind == ControlKind::text && !hidden(t_.controls[i]); };
    for (auto [row, k] : bars) {
      if (k > 0 && isText(row->items[k - 1])) before = std::max(before, textWidth(row->items[k - 1]));
      if (k + 1 < row->items.size() && isText(row->items[k + 1])) after = std::max(after, textWidth(row->items[k + 1]));
    }
    for (auto [row, k] : bars) {
      const size_t bar = row->items[k];
      if (k > 0 && isText(row->items[k - 1]))
        fixedWidth_[row->items[k - 1]] = before;
      else if (before)
        lead_[bar] = before + kGap;
      if (k + 1 < row->items.size() && isText(row->items[k + 1]))
        fixedWidth_[row->items[k + 1]] = after;
      else if (after)
        tail_[bar] = after + kGap;
    }
  }

  int textWidth(size_t i) { return m_.lineWidth(t_.controls[i].text) + 1; }

  // The width a control asks for.
  int natural(size_t i) {
    if (fixedWidth_.count(i)) return fixedWidth_[i];
    const DialogControl& c = t_.controls[i];
    switch (c.kind) {
      case ControlKind::text: {
        const int w = textWidth(i);
        return (c.style & ControlStyle::kNoWrap) || shared_[i] ? w : std::min(w, 240);
      }
      case ControlKind::group:
        return std::max(naturalInner(c.id) + 2 * kGroupSide, c.text.empty() ? 0 : textWidth(i) + 2 * kGroupSide);
      case ControlKind::tab: return std::max(naturalInner(c.id) + 2 * kTabSide, 100);
      case ControlKind::pushButton: return std::max(kButtonWidth, textWidth(i) + 12);
      case ControlKind::checkBox:
      case ControlKind::radioButton: return textWidth(i) + 14;
      case ControlKind::edit: return (c.style & ControlStyle::kDigitsOnly) ? 32 : 120;
      case ControlKind::textBox: return 200;
      case ControlKind::dropDownList: return 100;
      case ControlKind::listBox: return 160;
      case ControlKind::trackbar: return 100;
      case ControlKind::progress: return 100;
      case ControlKind::colorButton: return 30;
      case ControlKind::childWindow: return 120;
    }
    return 50;
  }

  // The height of a control that is not a container, at its width.
  int naturalHeight(size_t i, int width) {
    const DialogControl& c = t_.controls[i];
    switch (c.kind) {
      case ControlKind::text:
        if (c.style & ControlStyle::kNoWrap) return 8;
        // A text the procedure fills in beside other controls: its words are
        // not known yet, so it has room for a second line.
        if (shared_[i]) return c.id != IDC_STATIC && !(c.style & ControlStyle::kLabelsNext) ? 16 : 8;
        return std::max(8, m_.wrappedHeight(c.text, width));
      case ControlKind::checkBox:
      case ControlKind::radioButton: return 10;
      case ControlKind::pushButton:
      case ControlKind::colorButton: return kButtonHeight;
      case ControlKind::edit:
      case ControlKind::dropDownList: return 12;
      case ControlKind::textBox: return 96;
      case ControlKind::listBox: return 60;
      case ControlKind::trackbar: return 18;
      case ControlKind::progress: return 10;
      case ControlKind::childWindow: return 90;
      case ControlKind::group:
      case ControlKind::tab: return 0;
    }
    return 10;
  }

  int naturalInner(int box) {
    int widest = 0;
    for (const Row& row : rows_[box]) {
      int w = 0;
      for (size_t i : row.items) {
        if (hidden(t_.controls[i])) continue;
        w += (w ? kGap : 0) + lead_[i] + natural(i) + tail_[i];
      }
      widest = std::max(widest, w);
    }
    return widest;
  }

  // The visible container a row holds, if any.
  const DialogControl* containerIn(const Row& row) const {
    for (size_t i : row.items)
      if (!hidden(t_.controls[i]) && isContainer(t_.controls[i].kind)) return &t_.controls[i];
    return nullptr;
  }

  // The rows of plain controls in a container, those of the containers it
  // holds counted in: how many ways extra height is shared among them.
  int leafRows(int box) {
    int n = 0;
    for (const Row& row : rows_[box]) {
      if (!visibleCount(row)) continue;
      const DialogControl* inner = containerIn(row);
      n += inner ? std::max(1, leafRows(inner->id)) : 1;
    }
    return n;
  }

  // Places the rows of a container from (x, y) in `width`; `extra` height
  // goes to its rows that grow.  Where no row grows, it is shared by all of
  // them, their controls in the middle of the taller rows, so that a dialog
  // held to its template's height spaces its rows evenly instead of leaving
  // a band of nothing above its buttons.  Returns the height used.
  int layOutRows(int box, int x, int y, int width, int extra) {
    std::vector<Row>& rows = rows_[box];
    int tall = 0;
    for (const Row& row : rows)
      for (size_t i : row.items)
        if (!hidden(t_.controls[i]) && growsTall(t_.controls[i].kind)) {
          ++tall;
          break;
        }
    const int leaves = tall ? 0 : leafRows(box);
    int leavesSeen = 0, spread = 0;
    int top = y;
    bool first = true;
    int tallSeen = 0;
    for (const Row& row : rows) {
      const bool any = visibleCount(row) > 0;
      if (any && !first) top += kRowGap;
      // This row's part of the extra height where no row grows.
      int even = 0;
      const DialogControl* inner = any && leaves && extra > 0 ? containerIn(row) : nullptr;
      if (any && leaves && extra > 0) {
        leavesSeen += inner ? std::max(1, leafRows(inner->id)) : 1;
        const int upTo = extra * leavesSeen / leaves;
        even = upTo - spread;
        spread = upTo;
      }
      // Widths: each its own, the free width shared by those that take it.
      std::vector<int> widths;
      int used = 0, expanding = 0;
      bool growing = false;
      for (size_t i : row.items) {
        const DialogControl& c = t_.controls[i];
        widths.push_back(natural(i));
        if (hidden(c)) continue;
        used += (used ? kGap : 0) + lead_[i] + widths.back() + tail_[i];
        if (!fixedWidth_.count(i) && ((c.style & ControlStyle::kExpand) || expandsByDefault(c))) ++expanding;
        growing = growing || growsTall(c.kind);
      }
      int share = 0;
      if (growing && tall) {
        share = extra / tall + (++tallSeen == tall ? extra % tall : 0);
      }
      int free = std::max(0, width - used);
      int cx = x;
      int rowHeight = 0;
      std::vector<int> heights(row.items.size());
      int expandSeen = 0;
      for (size_t k = 0; k < row.items.size(); ++k) {
        const size_t i = row.items[k];
        const DialogControl& c = t_.controls[i];
        PlacedControl& p = placed_[i];
        int w = widths[k];
        if (!hidden(c) && !fixedWidth_.count(i) && ((c.style & ControlStyle::kExpand) || expandsByDefault(c))) {
          ++expandSeen;
          const int add = free / expanding + (expandSeen == expanding ? free % expanding : 0);
          w += add;
        }
        if (hidden(c)) {
          p.x = cx;
          p.y = top;
          p.cx = w;
          p.cy = naturalHeight(i, w);
          continue;
        }
        cx += lead_[i];
        p.x = cx;
        p.y = top;
        p.cx = w;
        if (c.kind == ControlKind::group) {
          const int inset = c.text.empty() ? kGroupTopBare : kGroupTop;
          const int more = &c == inner ? even : 0;
          p.cy = inset + layOutRows(c.id, cx + kGroupSide, top + inset, w - 2 * kGroupSide, more) + kGroupBottom;
        } else if (c.kind == ControlKind::tab) {
          const int more = share + (&c == inner ? even : 0);
          p.cy = kTabTop + layOutRows(c.id, cx + kTabSide, top + kTabTop, w - 2 * kTabSide, more) + kTabSide;
        } else {
          p.cy = naturalHeight(i, w) + (growsTall(c.kind) ? share : 0);
        }
        heights[k] = p.cy;
        rowHeight = std::max(rowHeight, p.cy);
        cx += w + tail_[i] + kGap;
      }
      if (!inner) rowHeight += even;
      // Frames stretch to the row; the others sit in its middle.
      for (size_t k = 0; k < row.items.size(); ++k) {
        const size_t i = row.items[k];
        const DialogControl& c = t_.controls[i];
        if (hidden(c)) continue;
        PlacedControl& p = placed_[i];
        if (c.kind == ControlKind::group)
          p.cy = rowHeight;
        else if (!growsTall(c.kind))
          p.y = top + (rowHeight - p.cy) / 2;
      }
      if (any) {
        top += rowHeight;
        first = false;
      }
    }
    return top - y;
  }

  const DialogTemplate& t_;
  TextMeasure& m_;
  std::map<int, size_t> containers_;  // group or tab id -> its index
  std::map<int, std::vector<Row>> rows_;
  std::vector<size_t> buttons_, beside_;
  std::map<size_t, bool> shared_;
  std::map<size_t, int> fixedWidth_, lead_, tail_;
  std::vector<PlacedControl> placed_;
};

// The dialog template's variable-length parts.
class TemplateWriter {
 public:
  void word(uint16_t w) { bytes_.push_back(w); }
  void dword(uint32_t d) {
    word(static_cast<uint16_t>(d & 0xFFFF));
    word(static_cast<uint16_t>(d >> 16));
  }
  void text(const std::wstring& s) {
    for (wchar_t c : s) word(static_cast<uint16_t>(c));
    word(0);
  }
  void alignDword() {
    if (bytes_.size() % 2) word(0);
  }
  std::vector<uint32_t> done() {
    alignDword();
    std::vector<uint32_t> out(bytes_.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = bytes_[2 * i] | (static_cast<uint32_t>(bytes_[2 * i + 1]) << 16);
    return out;
  }

 private:
  std::vector<uint16_t> bytes_;  // in words, little-endian as the system reads them
};

std::wstring forEdit(const std::string& text) {
  // A multi-line edit breaks lines at "\r\n" only.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return wide(out);
}

}  // namespace

bool isInputKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::text:
    case ControlKind::group:
    case ControlKind::childWindow:
    case ControlKind::progress: return false;
    default: return true;
  }
}

DialogLayout layOutDialog(const DialogTemplate& dialog, TextMeasure& measure) { return Layout(dialog, measure).run(); }

DialogFont dialogFont(const DialogTemplate& dialog) {
  DialogFont font;
  if (!dialog.font.empty()) {
    font.face = wide(dialog.font);
    font.points = dialog.fontPoints > 0 ? dialog.fontPoints : 8;
  } else {
    font.face = L"MS Shell Dlg";
    font.shellFont = true;
  }
  return font;
}

std::vector<uint32_t> buildDialogTemplate(const DialogTemplate& dialog, const DialogLayout& layout,
                                          const DialogFont& font) {
  TemplateWriter w;
  const DWORD style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | (font.shellFont ? DS_SHELLFONT : DS_SETFONT);
  w.word(1);       // dlgVer
  w.word(0xFFFF);  // signature: the extended form
  w.dword(0);      // helpID
  w.dword(WS_EX_CONTROLPARENT);
  w.dword(style);
  w.word(static_cast<uint16_t>(layout.controls.size()));
  w.word(0);
  w.word(0);
  w.word(static_cast<uint16_t>(layout.width));
  w.word(static_cast<uint16_t>(layout.height));
  w.word(0);  // no menu
  w.word(0);  // the dialog class
  w.text(wide(dialog.caption));
  w.word(static_cast<uint16_t>(font.points));
  w.word(FW_NORMAL);
  w.word(0);  // not italic, default character set
  w.text(font.face);

  int previousContainer = -1;
  ControlKind previousKind = ControlKind::text;
  const int defaultId = DialogCore::defaultButton(dialog);
  for (const PlacedControl& p : layout.controls) {
    const DialogControl& c = *p.def;
    DWORD s = WS_CHILD;
    DWORD ex = 0;
    if (!(c.style & ControlStyle::kHidden)) s |= WS_VISIBLE;
    if (c.style & ControlStyle::kDisabled) s |= WS_DISABLED;
    // Each control starts a group of its own but a radio button after
    // another of the same container, so that the arrow keys move within
    // a set of radio buttons.
    if (!(c.kind == ControlKind::radioButton && previousKind == ControlKind::radioButton &&
          previousContainer == c.group))
      s |= WS_GROUP;
    previousKind = c.kind;
    previousContainer = c.group;
    uint16_t atom = 0;
    const wchar_t* className = nullptr;
    std::wstring title = wide(c.text);
    int cy = p.cy;
    const bool oneLine = (c.style & ControlStyle::kNoWrap) != 0;
    switch (c.kind) {
      case ControlKind::text:
        atom = 0x0082;
        s |= oneLine ? SS_LEFTNOWORDWRAP : SS_LEFT;
        break;
      case ControlKind::group:
        atom = 0x0080;
        s |= BS_GROUPBOX | WS_CLIPSIBLINGS;
        break;
      case ControlKind::pushButton:
        atom = 0x0080;
        s |= WS_TABSTOP | (c.id == defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        break;
      case ControlKind::checkBox:
        atom = 0x0080;
        s |= WS_TABSTOP | BS_AUTOCHECKBOX;
        break;
      case ControlKind::radioButton:
        atom = 0x0080;
        s |= WS_TABSTOP | BS_AUTORADIOBUTTON;
        break;
      case ControlKind::colorButton:
        atom = 0x0080;
        s |= WS_TABSTOP | BS_OWNERDRAW;
        break;
      case ControlKind::edit:
        atom = 0x0081;
        s |= WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | ((c.style & ControlStyle::kDigitsOnly) ? ES_NUMBER : 0);
        ex |= WS_EX_CLIENTEDGE;
        break;
      case ControlKind::textBox:
        atom = 0x0081;
        s |= WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
        ex |= WS_EX_CLIENTEDGE;
        title = forEdit(c.text);
        break;
      case ControlKind::dropDownList:
        atom = 0x0085;
        s |= WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
        cy += kDropHeight;  // a combo box's height counts its dropped list
        title.clear();
        break;
      case ControlKind::listBox:
        atom = 0x0083;
        s |= WS_TABSTOP | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOTIFY | LBS_EXTENDEDSEL | LBS_MULTIPLESEL |
             LBS_NOINTEGRALHEIGHT;
        ex |= WS_EX_CLIENTEDGE;
        title.clear();
        break;
      case ControlKind::trackbar:
        className = TRACKBAR_CLASSW;
        s |= WS_TABSTOP | TBS_HORZ | TBS_AUTOTICKS | TBS_BOTTOM;
        title.clear();
        break;
      case ControlKind::tab:
        className = WC_TABCONTROLW;
        s |= WS_TABSTOP | WS_CLIPSIBLINGS;
        title.clear();
        break;
      case ControlKind::progress:
        className = PROGRESS_CLASSW;
        title.clear();
        break;
      case ControlKind::childWindow:
        atom = 0x0082;
        s |= SS_BLACKRECT | WS_CLIPCHILDREN;
        title.clear();
        break;
    }
    w.alignDword();
    w.dword(0);  // helpID
    w.dword(ex);
    w.dword(s);
    w.word(static_cast<uint16_t>(p.x));
    w.word(static_cast<uint16_t>(p.y));
    w.word(static_cast<uint16_t>(p.cx));
    w.word(static_cast<uint16_t>(cy));
    w.dword(static_cast<uint32_t>(c.id));
    if (className) {
      w.text(className);
    } else {
      w.word(0xFFFF);
      w.word(atom);
    }
    w.text(title);
    w.word(0);  // no creation data
  }
  return w.done();
}

}  // namespace platform::win
