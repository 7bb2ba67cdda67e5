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

namespace {

struct FlagBox {
  int id;
  uint32_t bit;
};
constexpr FlagBox kFlagBoxes[] = {
    {1032, ConfigWater::ripple},           {1038, ConfigWater::waterDrop}, {1034, ConfigWater::boat},
    {1033, ConfigWater::waterRandomColor}, {1024, ConfigWater::specular},  {1027, ConfigWater::specularRandomColor},
};

constexpr int kSpecularColourButton = 1028;
constexpr int kWaterColourButton = 1029;
constexpr int kWaterDropBox = 1038;
constexpr int kLittleBoatBox = 1034;

constexpr UINT_PTR kPreviewTimer = 146;

// The open dialogs' previews.
std::map<HWND, std::unique_ptr<WaterPreview>>& previews() {
  static std::map<HWND, std::unique_ptr<WaterPreview>> open;
  return open;
}

// The settings as the dialog shows them now: the live settings with this
// dialog's controls in place of the water fields they edit.
std::vector<uint8_t> shownSettings(HWND dialog, const ConfigWater& water) {
  Config shown = Config::ensureInstance();
  shown.water = water;
  for (const FlagBox& box : kFlagBoxes) {
    if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED)
      shown.water.waterFlags |= box.bit;
    else
      shown.water.waterFlags &= ~box.bit;
  }
  shown.water.specularPower = Trackbar_GetPos(dialog, 1031);
  shown.water.animationSpeed = Trackbar_GetPos(dialog, 1015);
  shown.water.surfaceSize = Trackbar_GetPos(dialog, 1016);
  return shown.serialize();
}

void showInPreview(HWND dialog, const ConfigWater& water) {
  auto it = previews().find(dialog);
  if (it != previews().end()) it->second->show(shownSettings(dialog, water));
}

void endPreview(HWND dialog) {
  KillDialogTimer(dialog, kPreviewTimer);
  previews().erase(dialog);  // ends its processes
}

void setUpTrackbar(HWND dialog, int id, int minimum, int maximum, int position) {
  Trackbar_SetRange(dialog, id, TRUE, minimum, maximum);
  Trackbar_SetPos(dialog, id, position);
  Trackbar_SetPageSize(dialog, id, 10);
  Trackbar_SetLineSize(dialog, id, 1);
  Trackbar_SetTicFreq(dialog, id, 10);
}

}  // namespace

intptr_t ConfigWater::dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      for (const FlagBox& box : kFlagBoxes)
        CheckDlgButton(dialog, box.id, (waterFlags & box.bit) ? BST_CHECKED : BST_UNCHECKED);
      setUpTrackbar(dialog, 1031, 1, 100, specularPower);
      setUpTrackbar(dialog, 1015, 1, 100, animationSpeed);
      setUpTrackbar(dialog, 1016, 60, 160, surfaceSize);
      if (const uint64_t window = WaterPreview::program().empty() ? 0 : GetDialogChildWindow(dialog, kWaterPreview)) {
        previews()[dialog] = std::make_unique<WaterPreview>(window);
        showInPreview(dialog, *this);
        SetDialogTimer(dialog, kPreviewTimer, 40);
      }
      return TRUE;

    case WM_TIMER: {
      if (wParam != kPreviewTimer) return FALSE;
      auto it = previews().find(dialog);
      if (it != previews().end()) it->second->tick();
      return TRUE;
    }

    case WM_DESTROY: endPreview(dialog); return FALSE;

    case WM_HSCROLL: showInPreview(dialog, *this); return TRUE;

    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (!item || (item->CtlID != kSpecularColourButton && item->CtlID != kWaterColourButton)) return FALSE;
      const COLORREF colour = item->CtlID == kSpecularColourButton ? specularColor : waterColor;
      // The top byte of a default colour is no part of the colour itself.
      FillSolidRect(item->hDC, &item->rcItem, colour & 0x00FFFFFF);
      return TRUE;
    }

    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      switch (id) {
        case kSpecularColourButton:
        case kWaterColourButton: {
          uint32_t& field = id == kSpecularColourButton ? specularColor : waterColor;
          CHOOSECOLORA choice;
          choice.hwndOwner = dialog;
          choice.rgbResult = field & 0x00FFFFFF;
          choice.lpCustColors = customColours();
          choice.Flags = CC_RGBINIT | CC_FULLOPEN;
          // A cancelled chooser leaves the colour as it was.
          if (ChooseColorA(&choice)) field = choice.rgbResult;
          RedrawDlgItem(dialog, id);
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
        case 1032:
        case 1033:
        case 1024:
        case 1027: showInPreview(dialog, *this); return TRUE;
        case IDOK:
          endPreview(dialog);
          for (const FlagBox& box : kFlagBoxes) {
            if (IsDlgButtonChecked(dialog, box.id) == BST_CHECKED)
              waterFlags |= box.bit;
            else
              waterFlags &= ~box.bit;
          }
          specularPower = Trackbar_GetPos(dialog, 1031);
          animationSpeed = Trackbar_GetPos(dialog, 1015);
          surfaceSize = Trackbar_GetPos(dialog, 1016);
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          endPreview(dialog);
          EndDialog(dialog, 0);
          return TRUE;
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}
