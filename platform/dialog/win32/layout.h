#pragma once
// The Win32 dialog host's layout: a template's controls, given in reading
// order, placed in dialog units (groups framed, label + control rows, the
// buttons at the bottom right, a column beside the rest), and the in-memory
// DLGTEMPLATEEX that DialogBoxIndirectParamW shows.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog/dialog.h"

namespace platform::win {

// The sizes of texts in the dialog's font, in dialog units.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // One line, access-key marks ('&') left out.
  virtual int lineWidth(const std::string& text) = 0;
  // The height of the text wrapped at `width`.
  virtual int wrappedHeight(const std::string& text, int width) = 0;
};

struct PlacedControl {
  const DialogControl* def = nullptr;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units, in the client area
};

struct DialogLayout {
  int width = 0, height = 0;            // the client area, dialog units
  std::vector<PlacedControl> controls;  // in the template's order
};

DialogLayout layOutDialog(const DialogTemplate& dialog, TextMeasure& measure);

// The typeface and point size a dialog is shown in: the template's, else
// the system's dialog font.
struct DialogFont {
  std::wstring face;
  int points = 8;
  bool shellFont = false;  // "MS Shell Dlg": the system's own dialog font
};
DialogFont dialogFont(const DialogTemplate& dialog);

// The DLGTEMPLATEEX of a laid-out dialog (DWORD-aligned; keep it alive
// while the dialog opens).
std::vector<uint32_t> buildDialogTemplate(const DialogTemplate& dialog, const DialogLayout& layout,
                                          const DialogFont& font);

// What the layout gives each kind, for the host's checks.
bool isInputKind(ControlKind kind);

}  // namespace platform::win
