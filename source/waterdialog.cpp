// The "Water Surface Settings" dialog (146): the effects, the two colours and
// the three trackbars of ConfigWater.  Check boxes and trackbars are taken
// only by OK; a colour is taken as soon as the colour chooser gives it.
// Where the dialog host has a window for it, the water shows beside the
// controls as the saver will draw it, following every change at once.
#include <map>
#include <memory>

#include "source/config.h"
#include "source/configwater.h"
#include "source/settingsdialogs.h"
#include "source/waterpreview.h"

using namespace platform;
using namespace ControlStyle;

namespace {

// Control ids.
constexpr int kRippleBox = 1032;
constexpr int kWaterDropBox = 1038;
constexpr int kLittleBoatBox = 1034;
constexpr int kWaterRandomColourBox = 1033;
constexpr int kWaterColourButton = 1029;
constexpr int kSpecularBox = 1024;
constexpr int kSpecularRandomColourBox = 1027;
constexpr int kSpecularColourButton = 1028;
constexpr int kSpecularPowerTrackbar = 1031;
constexpr int kAnimationSpeedTrackbar = 1015;
constexpr int kSurfaceSizeTrackbar = 1016;
// The frames, which no procedure names.
constexpr int kWaterColourGroup = -20;
constexpr int kSpecularGroup = -21;
constexpr int kSpecularPowerGroup = -22;
constexpr int kAnimationSpeedGroup = -23;
constexpr int kSurfaceSizeGroup = -24;

// Each control names its frame by the frame's id in its fourth field, so the boxes, colour buttons
// and trackbars land inside the groups declared just before them. kSameRow keeps a control on the
// row of the one before, which gives the "Slow" trackbar "Fast" rows. The preview child window
// goes beside the controls.
DialogTemplate waterTemplate() {
  using K = ControlKind;
  DialogTemplate d;
  d.id = kWaterDialog;
  d.caption = "Water Surface Settings";
  d.width = 253;
  d.height = 247;
  d.font = "Arial";
  d.fontPoints = 8;
  d.controls = {
      {kRippleBox, K::checkBox, "Enable Water Ripple", 0, 0, "", 0},
      {kWaterDropBox, K::checkBox, "Water Drop", 0, 0, "", 0},
      {kLittleBoatBox, K::checkBox, "Little Boat", 0, 0, "", 0},
      {kWaterColourGroup, K::group, "Water Color", 0, 0, "", 0},
      {kWaterRandomColourBox, K::checkBox, "Random Color", kWaterColourGroup, 0, "", 0},
      {kWaterColourButton, K::colorButton, "", kWaterColourGroup, kSameRow, "Water Color", 0},
      {kSpecularGroup, K::group, "Specular Settings", 0, 0, "", 0},
      {kSpecularBox, K::checkBox, "Enable Speclar Light", kSpecularGroup, 0, "", 0},
      {kSpecularRandomColourBox, K::checkBox, "Random Color", kSpecularGroup, 0, "", 0},
      {kSpecularColourButton, K::colorButton, "", kSpecularGroup, kSameRow, "Specular Color", 0},
      {kSpecularPowerGroup, K::group, "Specular Power", 0, 0, "", 0},
      {kSpecularPowerTrackbar, K::trackbar, "", kSpecularPowerGroup, 0, "", 0},
      {kAnimationSpeedGroup, K::group, "Animation Speed", 0, 0, "", 0},
      {IDC_STATIC, K::text, "Slow", kAnimationSpeedGroup, kNoWrap, "", 0},
      {kAnimationSpeedTrackbar, K::trackbar, "", kAnimationSpeedGroup, kSameRow, "", 0},
      {IDC_STATIC, K::text, "Fast", kAnimationSpeedGroup, kSameRow | kNoWrap, "", 0},
      {kSurfaceSizeGroup, K::group, "Water Surface Size", 0, 0, "", 0},
      {IDC_STATIC, K::text, "Small", kSurfaceSizeGroup, kNoWrap, "", 0},
      {kSurfaceSizeTrackbar, K::trackbar, "", kSurfaceSizeGroup, kSameRow, "", 0},
      {IDC_STATIC, K::text, "Large", kSurfaceSizeGroup, kSameRow | kNoWrap, "", 0},
      {kWaterPreview, K::childWindow, "", 0, kBeside, "Preview", 0},
      {IDOK, K::pushButton, "OK", 0, kButtonRow | kDefaultButton, "", 0},
      {IDCANCEL, K::pushButton, "Cancel", 0, kButtonRow, "", 0},
  };
  return d;
}

// Pairs a check box with the bit of waterFlags it stands for. kFlagBoxes drives the initial check
// marks, the preview copy and the OK handler, so all three read the same boxes the same way.
struct FlagBox {
  int id;
  uint32_t bit;
};
constexpr FlagBox kFlagBoxes[] = {
    {kRippleBox, ConfigWater::ripple},     {kWaterDropBox, ConfigWater::waterDrop},
    {kLittleBoatBox, ConfigWater::boat},   {kWaterRandomColourBox, ConfigWater::waterRandomColor},
    {kSpecularBox, ConfigWater::specular}, {kSpecularRandomColourBox, ConfigWater::specularRandomColor},
};

// Timer id for the preview ticks. WM_TIMER compares wParam with it, so any other timer is left to
// default handling.
constexpr UINT_PTR kPreviewTimer = 146;

// The open dialogs' previews.
std::map<HWND, std::unique_ptr<WaterPreview>>& previews() {
  // Keyed by dialog window, so each open dialog has its own preview. Erasing an entry destroys the
  // WaterPreview, and with it its processes and files.
  static std::map<HWND, std::unique_ptr<WaterPreview>> open;
  return open;
}

// The settings as the dialog shows them now: the live settings with this
// dialog's controls in place of the water fields they edit.
std::vector<uint8_t> shownSettings(HWND dialog, const ConfigWater& water) {
  // Starts from a copy of the live settings, so fields outside the water keep their saved values.
  // serialize() then yields a whole settings file for the preview to read.
  Config shown = Config::ensureInstance();
  shown.water = water;
  // Same loop as the OK handler, but it writes into the copy, so unconfirmed check boxes reach the
  // preview without touching this ConfigWater.
  for (const FlagBox& box : kFlagBoxes) {
    if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED)
      shown.water.waterFlags |= box.bit;
    else
      shown.water.waterFlags &= ~box.bit;
  }
  shown.water.specularPower = trackbarPosition(dialog, kSpecularPowerTrackbar);
  shown.water.animationSpeed = trackbarPosition(dialog, kAnimationSpeedTrackbar);
  shown.water.surfaceSize = trackbarPosition(dialog, kSurfaceSizeTrackbar);
  return shown.serialize();
}

void showInPreview(HWND dialog, const ConfigWater& water) {
  // Does nothing when this dialog made no preview, either because there was no program or no child
  // window.
  auto it = previews().find(dialog);
  if (it != previews().end()) it->second->show(shownSettings(dialog, water));
}

void endPreview(HWND dialog) {
  // Runs both from OK/Cancel and again from WM_DESTROY. The second call finds no entry, so the
  // erase does nothing.
  killDialogTimer(dialog, kPreviewTimer);
  previews().erase(dialog);  // ends its processes
}

// Page Up/Down moves the thumb by 10 and the arrow keys by 1, with a tick mark every 10. For
// example, specular power 1..100 shows ticks at 1, 11, 21 and so on.
void setUpTrackbar(HWND dialog, int id, int minimum, int maximum, int position) {
  setTrackbarRange(dialog, id, TRUE, minimum, maximum);
  setTrackbarPosition(dialog, id, position);
  setTrackbarPageSize(dialog, id, 10);
  setTrackbarLineSize(dialog, id, 1);
  setTrackbarTickFrequency(dialog, id, 10);
}

}  // namespace

void registerWaterDialog() {
  // Built once on the first call; later calls register the same object again.
  static const DialogTemplate t = waterTemplate();
  registerDialogTemplate(t);
}

// The procedure is a member of ConfigWater, so it edits this object's fields. Colours are written
// as soon as they are chosen; flags and trackbars are written only by OK.
intptr_t ConfigWater::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      for (const FlagBox& box : kFlagBoxes)
        CheckDlgButton(dialog, box.id, (waterFlags & box.bit) ? BST_CHECKED : BST_UNCHECKED);
      setUpTrackbar(dialog, kSpecularPowerTrackbar, 1, 100, specularPower);
      setUpTrackbar(dialog, kAnimationSpeedTrackbar, 1, 100, animationSpeed);
      // Surface size has its own range, 60..160, unlike the 1..100 of the other two trackbars.
      setUpTrackbar(dialog, kSurfaceSizeTrackbar, 60, 160, surfaceSize);
      // A preview is made only when a preview program is set and the host gives a non-zero child
      // window. Otherwise there is no map entry and no timer.
      if (const uint64_t window = WaterPreview::program().empty() ? 0 : dialogChildWindow(dialog, kWaterPreview)) {
        previews()[dialog] = std::make_unique<WaterPreview>(window);
        showInPreview(dialog, *this);
        // Ticks every 40 ms, so a change waits at most one tick past the WaterPreview settle time
        // before a new preview starts.
        setDialogTimer(dialog, kPreviewTimer, 40);
      }
      return TRUE;

    case WM_TIMER: {
      if (wParam != kPreviewTimer) return FALSE;
      auto it = previews().find(dialog);
      if (it != previews().end()) it->second->tick();
      return TRUE;
    }

    // Returns FALSE so default processing still runs. This also ends the preview when the dialog
    // closes by a way other than OK or Cancel.
    case WM_DESTROY: endPreview(dialog); return FALSE;

    // Every trackbar sends WM_HSCROLL as it moves. shownSettings reads the current positions, so
    // the preview follows a drag.
    case WM_HSCROLL: showInPreview(dialog, *this); return TRUE;

    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // A null item, or an owner-drawn control other than the two colour buttons, falls through to
      // default handling.
      if (!item || (item->CtlID != kSpecularColourButton && item->CtlID != kWaterColourButton)) return FALSE;
      const COLORREF colour = item->CtlID == kSpecularColourButton ? specularColor : waterColor;
      // The top byte of a default colour is no part of the colour itself.
      fillSolidRect(item->hDC, &item->rcItem, colour & 0x00FFFFFF);
      return TRUE;
    }

    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kSpecularColourButton:
        case kWaterColourButton: {
          // A reference into this object, so the chosen colour lands straight in its field. This
          // is why Cancel does not undo a colour.
          uint32_t& field = id == kSpecularColourButton ? specularColor : waterColor;
          CHOOSECOLORA choice;
          choice.hwndOwner = dialog;
          // The top byte is masked off, and CC_RGBINIT makes the chooser open on the current
          // colour.
          choice.rgbResult = field & 0x00FFFFFF;
          choice.lpCustColors = customColours();
          choice.Flags = CC_RGBINIT | CC_FULLOPEN;
          // A cancelled chooser leaves the colour as it was.
          if (ChooseColorA(&choice)) field = choice.rgbResult;
          // Repainting the button triggers WM_DRAWITEM, which fills it with the new colour.
          redrawDialogItem(dialog, id);
          showInPreview(dialog, *this);
          return TRUE;
        }
        case kWaterDropBox:
        case kLittleBoatBox:
          // Drops and the boat keep the water moving: never both off.
          if (IsDlgButtonChecked(dialog, id) != BST_CHECKED)
            CheckDlgButton(dialog, id == kWaterDropBox ? kLittleBoatBox : kWaterDropBox, BST_CHECKED);
          showInPreview(dialog, *this);
          return TRUE;
        case kRippleBox:
        case kWaterRandomColourBox:
        case kSpecularBox:
        case kSpecularRandomColourBox: showInPreview(dialog, *this); return TRUE;
        case IDOK:
          // The preview ends before the fields are written. The later WM_DESTROY call to
          // endPreview then finds nothing to do.
          endPreview(dialog);
          for (const FlagBox& box : kFlagBoxes) {
            if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED)
              waterFlags |= box.bit;
            else
              waterFlags &= ~box.bit;
          }
          // Positions are stored as they stand; the ranges set in WM_INITDIALOG bound them.
          specularPower = trackbarPosition(dialog, kSpecularPowerTrackbar);
          animationSpeed = trackbarPosition(dialog, kAnimationSpeedTrackbar);
          surfaceSize = trackbarPosition(dialog, kSurfaceSizeTrackbar);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          // Cancel leaves flags and trackbar fields unchanged, but a colour already chosen stays.
          endPreview(dialog);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}
