/*
 * Builds two dialog layouts for display settings and runs both through one procedure that edits
 * the current application's AdapterInfo records in place. One layout serves a single adapter; the
 * other adds a tab per monitor and monitor-usage radio buttons. showDisplaySettingsDialog picks
 * the layout by adapter count and passes a Saved block, which the procedure stores as dialog user
 * data at WM_INITDIALOG and fills with deep copies of every adapter and allScreensSame.
 * fillMonitorPage redraws every control from the selected monitor's adapter at start, on each tab
 * change and after the hardware checkbox toggles. OK keeps the edits and warns when the registry
 * can't be written; Cancel copies the saved adapters back.
 */
#include "shell/displaysettingsdialog.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/base/product.h"
#include "platform/registry/registry.h"
#include "shell/strings.h"

using namespace platform;
using namespace ControlStyle;

namespace {

// Control ids shared by both layouts, so the procedure handles either dialog with the same ids.
constexpr int kTabs = 2000;
constexpr int kTabLabel = 2001;
constexpr int kAdapterName = 2002;
constexpr int kSummary = 2003;
constexpr int kHelp = 2004;
constexpr int kDisableHardware = 2005;
constexpr int kUsageGroup = 2006;
constexpr int kShowSaver = 2007;
constexpr int kShowNothing = 2008;
constexpr int kModeGroup = 2009;
constexpr int kModeLabel = 2010;
constexpr int kModeList = 2011;
constexpr int kAutomatic = 2012;
constexpr int kModeNote = 2013;
constexpr int kModeEntry = 2016;

constexpr const char* kNote =
    "Note: The Automatic display mode finds a mode that works well with your current screen saver settings and video "
    "adapter.";

// With multi, the page controls are parented to the tab control (page = kTabs), else to the dialog
// (0). The hidden texts kTabLabel, kAutomatic and kModeEntry are never shown: they hold formats
// and words the procedure reads back with dialogItemText.
DialogTemplate displayTemplate(bool multi) {
  using K = ControlKind;
  DialogTemplate d;
  d.id = multi ? kDisplaySettingsMulti : kDisplaySettingsSingle;
  d.caption = "Display Settings";
  d.width = 260;
  const int page = multi ? kTabs : 0;
  if (multi) {
    d.controls.push_back({kTabs, K::tab, "", 0, 0, "Monitors", 0});
    // Its "%d" gets the 1-based monitor number for each tab at WM_INITDIALOG: monitor index 1
    // becomes "Monitor 2".
    d.controls.push_back({kTabLabel, K::text, "Monitor %d", 0, kHidden, "", 0});
  }
  d.controls.push_back({kAdapterName, K::text, "", page, 0, "", 0});
  d.controls.push_back({kSummary, K::text, "", page, 0, "", 0});
  d.controls.push_back({kHelp, K::pushButton, "&Help", page, kSameRow, "", 0});
  d.controls.push_back({kDisableHardware, K::checkBox,
                        multi ? "&Disable hardware 3D rendering on this monitor" : "&Disable hardware 3D rendering",
                        page, 0, "", 0});
  if (multi) {
    d.controls.push_back({kUsageGroup, K::group, "Monitor usage", page, 0, "", 0});
    // CheckRadioButton treats kShowSaver..kShowNothing as a range, so these two ids must stay
    // consecutive.
    d.controls.push_back({kShowSaver, K::radioButton, "Display &screen saver on this monitor", kUsageGroup, 0, "", 0});
    d.controls.push_back({kShowNothing, K::radioButton, "Display &nothing on this monitor", kUsageGroup, 0, "", 0});
  }
  d.controls.push_back({kModeGroup, K::group, "Display mode", page, 0, "", 0});
  d.controls.push_back({kModeLabel, K::text, "Display &mode for this video adapter:", kModeGroup, kLabelsNext, "", 0});
  d.controls.push_back({kModeList, K::dropDownList, "", kModeGroup, kExpand, "", 0});
  d.controls.push_back({kAutomatic, K::text, "Automatic", kModeGroup, kHidden, "", 0});
  d.controls.push_back({kModeNote, K::text, kNote, kModeGroup, 0, "", 0});
  // Filled per mode with width, height and bits: 1024, 768 and a 32-bit format give "1024 by 768,
  // 32 bit color".
  d.controls.push_back({kModeEntry, K::text, "%d by %d, %d bit color", kModeGroup, kHidden, "", 0});
  d.controls.push_back({IDOK, K::pushButton, "OK", 0, kButtonRow | kDefaultButton, "", 0});
  d.controls.push_back({IDCANCEL, K::pushButton, "Cancel", 0, kButtonRow, "", 0});
  return d;
}

// The function-local static is built on the first call and lives to the end of the process, so the
// returned reference stays valid.
const DialogTemplate& singleTemplate() {
  static const DialogTemplate t = displayTemplate(false);
  return t;
}
const DialogTemplate& multiTemplate() {
  static const DialogTemplate t = displayTemplate(true);
  return t;
}

// A dialog text's "%d" fields filled in order (the texts are templates of
// the dialog, so they are never handed to printf).
std::string fill(const std::string& format, std::initializer_list<long> values) {
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%d" is replaced only while values remain; later "%d" fields, a trailing '%' and other '%'
    // pairs are copied as they stand. fill("%d by %d", {5}) gives "5 by %d".
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next != values.end()) {
      out += std::to_string(*next++);
      // Skips the 'd' that was just consumed with the '%'.
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

// What Cancel puts back, and which of the two dialogs is open.
struct Saved {
  // Deep copies taken at WM_INITDIALOG, null where the application's slot was null; cleared on OK
  // and on Cancel.
  std::vector<std::unique_ptr<AdapterInfo>> adapters;
  DWORD allScreensSame = 0;
  // Whether the open dialog has the tab control, remembered so later messages need not look for
  // it.
  bool multi = false;
};

// The colour depth shown in the mode list: the three listed formats count as 32 bits, every other
// format as 16.
int bitsOf(D3DFORMAT format) {
  return format == D3DFMT_R8G8B8 || format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 32 : 16;
}

// Always 0 in the single dialog. In the multi dialog it is the tab index, falling back to 0 when
// no tab is selected (-1) or the index is at or past monitorCount.
uint32_t selectedMonitor(SaverApp& app, HWND dialog, bool multi) {
  if (!multi) return 0;
  const int tab = TabCtrl_GetCurSel(dialog, kTabs);
  return tab >= 0 && static_cast<uint32_t>(tab) < app.monitorCount ? static_cast<uint32_t>(tab) : 0;
}

// nullptr for an out-of-range monitor, a negative or too large adapterIndex, or an empty adapter
// slot.
AdapterInfo* adapterOf(SaverApp& app, uint32_t monitor) {
  if (monitor >= app.monitorCount) return nullptr;
  const int32_t a = app.monitors[monitor].adapterIndex;
  if (a < 0 || static_cast<uint32_t>(a) >= app.adapterCount) return nullptr;
  return app.adapters[a].get();
}

// nullptr when currentDeviceKind is at or past deviceKindCount, which also covers kNone.
const DeviceKind* currentKind(const AdapterInfo& adapter) {
  return adapter.currentDeviceKind < adapter.deviceKindCount ? &adapter.deviceKinds[adapter.currentDeviceKind]
                                                             : nullptr;
}

void enableModeControls(HWND dialog, bool enable) {
  for (int id : {kModeList, kModeLabel, kModeGroup, kModeNote}) enableDialogItem(dialog, id, enable);
}

// Page controls are rewritten from the selected monitor's adapter only; nothing in the adapter is
// changed here.
void fillMonitorPage(SaverApp& app, HWND dialog, bool multi) {
  const uint32_t m = selectedMonitor(app, dialog, multi);
  const AdapterInfo* adapter = adapterOf(app, m);
  SetDlgItemTextA(dialog, kAdapterName, m < app.monitorCount ? app.monitors[m].adapterName : "");

  // String 2210 when hardware is present, compatible and not disabled; 2211 when only a compatible
  // software device is left; 2212 otherwise, also with no adapter. The text is cut to 200
  // characters.
  int summary = 2212;
  if (adapter && adapter->hasHal && !adapter->disableHardware && adapter->hasCompatibleHal)
    summary = 2210;
  else if (adapter && adapter->hasSw && adapter->hasCompatibleSw)
    summary = 2211;
  SetDlgItemTextA(dialog, kSummary, std::string(loadString(summary)).substr(0, 200).c_str());

  // Without a compatible HAL the checkbox is disabled and shown unchecked, but the stored
  // disableHardware flag is left as it is.
  const bool hardwareChoice = adapter && adapter->hasHal && adapter->hasCompatibleHal;
  enableDialogItem(dialog, kDisableHardware, hardwareChoice);
  CheckDlgButton(dialog, kDisableHardware, hardwareChoice && adapter->disableHardware ? BST_CHECKED : BST_UNCHECKED);

  if (multi) {
    // The saver can show when a compatible device stays usable: a compatible HAL that isn't
    // disabled, or a compatible SW device. Otherwise "nothing" is checked and the usage controls
    // are disabled, while leaveBlack itself is not changed.
    const bool canShow =
        adapter && ((adapter->hasCompatibleHal && !adapter->disableHardware) || adapter->hasCompatibleSw);
    CheckRadioButton(dialog, kShowSaver, kShowNothing, canShow && !adapter->leaveBlack ? kShowSaver : kShowNothing);
    for (int id : {kShowSaver, kShowNothing, kUsageGroup}) enableDialogItem(dialog, id, canShow);
  }
  // The single-monitor dialog has no "nothing" button: its modes stay open.
  enableModeControls(dialog, !(multi && IsDlgButtonChecked(dialog, kShowNothing) == BST_CHECKED));

  // The list is emptied even when there is no adapter, so such a page shows an empty list.
  ComboBox_ResetContent(dialog, kModeList);
  if (!adapter) return;
  const int automatic = ComboBox_AddString(dialog, kModeList, dialogItemText(dialog, kAutomatic).c_str());
  // Item data -1 marks Automatic; entry 0 stays selected unless a stored mode matches.
  ComboBox_SetItemData(dialog, kModeList, automatic, -1);
  int selected = 0;
  if (const DeviceKind* kind = currentKind(*adapter)) {
    const std::string entry = dialogItemText(dialog, kModeEntry);
    for (uint32_t i = 0; i < kind->modeCount; ++i) {
      const ModeInfo& mode = kind->modes[i];
      const int at = ComboBox_AddString(
          dialog, kModeList, fill(entry, {long(mode.width), long(mode.height), long(bitsOf(mode.format))}).c_str());
      // The item data is the mode's index into kind->modes, so the selection handler finds the
      // mode without relying on its position in the list.
      ComboBox_SetItemData(dialog, kModeList, at, static_cast<LPARAM>(i));
      // The `selected == 0` test keeps the first match when a mode repeats. A stored 0, 0, 0
      // (Automatic) never matches a real mode, so Automatic stays selected.
      if (mode.width == adapter->modeWidth && mode.height == adapter->modeHeight &&
          static_cast<DWORD>(mode.format) == adapter->modeFormat && selected == 0)
        selected = at;
    }
  }
  ComboBox_SetCurSel(dialog, kModeList, selected);
}

}  // namespace

void registerDisplaySettingsDialogs() {
  registerDialogTemplate(singleTemplate());
  registerDialogTemplate(multiTemplate());
}

// Help text chosen from the adapter's state: 2200 for usable hardware, 2207..2209 for disabled
// hardware, 2201..2203 for hardware without a compatible HAL, 2204..2206 without hardware, and
// 2206 with no adapter. For example, hardware disabled with a software device that isn't
// compatible gives 2208.
int displaySettingsHelpId(const AdapterInfo* a) {
  if (!a) return 2206;
  if (a->hasHal && !a->disableHardware && a->hasCompatibleHal) return 2200;
  if (a->hasHal && a->disableHardware) return a->hasSw ? (a->hasCompatibleSw ? 2207 : 2208) : 2209;
  if (a->hasHal) return a->hasSw ? (a->hasCompatibleSw ? 2201 : 2202) : 2203;
  return a->hasSw ? (a->hasCompatibleSw ? 2204 : 2205) : 2206;
}

// Saved lives in this frame for the whole modal call, which is why its address can be passed as
// lParam and kept as dialog user data.
INT_PTR showDisplaySettingsDialog(HWND parent) {
  SaverApp* app = currentApp();
  if (!app) return 0;
  registerDisplaySettingsDialogs();
  Saved saved;
  const int id = app->adapterCount <= 1 ? kDisplaySettingsSingle : kDisplaySettingsMulti;
  return DialogBoxParamA(app->instance, id, parent, displaySettingsDialogProc, reinterpret_cast<LPARAM>(&saved));
}

INT_PTR displaySettingsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  SaverApp* app = currentApp();
  if (!app) return FALSE;
  // At WM_INITDIALOG the Saved pointer arrives in lParam; later it comes from the user data. A
  // message with no Saved found is left unhandled.
  auto* saved = reinterpret_cast<Saved*>(message == WM_INITDIALOG ? lParam : dialogUserData(dialog));
  if (!saved) return FALSE;
  // The layout is detected once, from the tab control's presence, and then read from the cache.
  const bool multi = message == WM_INITDIALOG ? hasDialogItem(dialog, kTabs) != FALSE : saved->multi;
  switch (message) {
    case WM_INITDIALOG: {
      setDialogUserData(dialog, lParam);
      saved->multi = multi;
      if (multi) {
        // The tab label format is cut to 100 characters before each monitor's number is filled in.
        const std::string label = dialogItemText(dialog, kTabLabel).substr(0, 100);
        for (uint32_t i = 0; i < app->monitorCount; ++i)
          TabCtrl_InsertItem(dialog, kTabs, static_cast<int>(i), fill(label, {long(i + 1)}).c_str());
      }
      // The snapshot is taken before the user can change anything, so Cancel restores the state as
      // the dialog opened.
      saved->adapters.clear();
      for (uint32_t a = 0; a < app->adapterCount; ++a)
        saved->adapters.push_back(app->adapters[a] ? std::make_unique<AdapterInfo>(*app->adapters[a]) : nullptr);
      saved->allScreensSame = app->allScreensSame;
      fillMonitorPage(*app, dialog, multi);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Only tab selection changes redraw the page; other notifications are left to the default
      // handling.
      if (!header || header->code != TCN_SELCHANGE) return FALSE;
      fillMonitorPage(*app, dialog, multi);
      return TRUE;
    }
    case WM_COMMAND: {
      // The adapter of the page shown, possibly null; every branch that writes checks it first.
      AdapterInfo* adapter = adapterOf(*app, selectedMonitor(*app, dialog, multi));
      switch (LOWORD(wParam)) {
        case IDOK: {
          // The choices are kept in the registry: say so now when they can't be.
          const std::string problem = registryWriteProblem();
          // The warning doesn't stop OK: the edits stay in memory and the dialog still ends with
          // 1.
          if (!problem.empty()) {
            const std::string text = "These display settings can't be saved: " + problem +
                                     ".\n\nThey apply until the settings program ends.";
            showMessageBox(dialog, text.c_str(), product::kName, MB_OK | MB_ICONWARNING);
          }
          // The snapshot is dropped and the edits are kept.
          saved->adapters.clear();
          EndDialog(dialog, 1);
          return TRUE;
        }
        case IDCANCEL:
          // Only slots present both in the snapshot and in the application are copied back, up to
          // the smaller count.
          for (uint32_t a = 0; a < saved->adapters.size() && a < app->adapterCount; ++a)
            if (saved->adapters[a] && app->adapters[a]) *app->adapters[a] = *saved->adapters[a];
          app->allScreensSame = saved->allScreensSame;
          saved->adapters.clear();
          EndDialog(dialog, 2);
          return TRUE;
        case kHelp: {
          const uint32_t m = selectedMonitor(*app, dialog, multi);
          // A monitor outside the desktop (null handle) gets the no-adapter text, 2206. The help
          // text is cut to 500 characters.
          const AdapterInfo* helpAdapter =
              m < app->monitorCount && !isNull(app->monitors[m].monitorHandle) ? adapter : nullptr;
          const std::string text = std::string(loadString(displaySettingsHelpId(helpAdapter))).substr(0, 500);
          showMessageBox(dialog, text.c_str(), m < app->monitorCount ? app->monitors[m].adapterName : "",
                         MB_OK | MB_ICONINFORMATION);
          return TRUE;
        }
        case kDisableHardware:
          // The whole page is redrawn after storing the flag, because the summary, the usage
          // radios and their enabling depend on it.
          if (adapter) adapter->disableHardware = IsDlgButtonChecked(dialog, kDisableHardware) == BST_CHECKED ? 1 : 0;
          fillMonitorPage(*app, dialog, multi);
          return TRUE;
        case kShowSaver:
        case kShowNothing: {
          // Either button reads the state of kShowNothing after the click, so both map to the same
          // leaveBlack value.
          const bool black = IsDlgButtonChecked(dialog, kShowNothing) == BST_CHECKED;
          if (adapter) adapter->leaveBlack = black ? 1 : 0;
          enableModeControls(dialog, !black);
          return TRUE;
        }
        case kModeList: {
          if (HIWORD(wParam) != CBN_SELCHANGE || !adapter) return FALSE;
          const int entry = ComboBox_GetCurSel(dialog, kModeList);
          const DeviceKind* kind = currentKind(*adapter);
          // Entry 0 (Automatic) and no selection (-1) both give -1.
          const LPARAM index = entry > 0 ? ComboBox_GetItemData(dialog, kModeList, entry) : -1;
          // Any invalid pick stores Automatic as 0, 0, 0. Picking an entry whose data is 2 copies
          // kind->modes[2].
          if (entry <= 0 || !kind || index < 0 || static_cast<uint32_t>(index) >= kind->modeCount) {
            adapter->modeWidth = adapter->modeHeight = adapter->modeFormat = 0;
          } else {
            const ModeInfo& mode = kind->modes[index];
            adapter->modeWidth = mode.width;
            adapter->modeHeight = mode.height;
            adapter->modeFormat = static_cast<DWORD>(mode.format);
          }
          return TRUE;
        }
        default: return FALSE;
      }
    }
    default: return FALSE;
  }
}
