// Compile-time check that the platform's vocabulary agrees with the
// system's: every constant the platform declares under a Win32 name has the
// system's value, and the records the back end hands across have the
// system's sizes.  Built into the Windows platform library, so a wrong value
// stops the build.
#include <cstdint>

#include "platform/base/wintypes.h"
#include "platform/clock/clock.h"
#include "platform/dialog/dialog.h"
#include "platform/registry/registry.h"
#include "platform/render/d3d8.h"
#include "platform/sound/sound.h"
#include "platform/window/draw2d.h"
#include "platform/window/window.h"

namespace {

template <class T>
constexpr std::uint32_t bits(T value) {
  return static_cast<std::uint32_t>(value);
}

// The platform's values, taken before the system's macros of the same names
// exist (under other names, which no macro replaces).
namespace ours {
constexpr std::uint32_t our_S_OK = bits(platform::S_OK);
constexpr std::uint32_t our_S_FALSE = bits(platform::S_FALSE);
constexpr std::uint32_t our_E_FAIL = bits(platform::E_FAIL);
constexpr std::uint32_t our_E_OUTOFMEMORY = bits(platform::E_OUTOFMEMORY);
constexpr std::uint32_t our_MAX_PATH = bits(platform::MAX_PATH);
constexpr std::uint32_t our_WM_NULL = bits(platform::WM_NULL);
constexpr std::uint32_t our_WM_CREATE = bits(platform::WM_CREATE);
constexpr std::uint32_t our_WM_DESTROY = bits(platform::WM_DESTROY);
constexpr std::uint32_t our_WM_MOVE = bits(platform::WM_MOVE);
constexpr std::uint32_t our_WM_SIZE = bits(platform::WM_SIZE);
constexpr std::uint32_t our_WM_ACTIVATE = bits(platform::WM_ACTIVATE);
constexpr std::uint32_t our_WM_SETFOCUS = bits(platform::WM_SETFOCUS);
constexpr std::uint32_t our_WM_KILLFOCUS = bits(platform::WM_KILLFOCUS);
constexpr std::uint32_t our_WM_PAINT = bits(platform::WM_PAINT);
constexpr std::uint32_t our_WM_CLOSE = bits(platform::WM_CLOSE);
constexpr std::uint32_t our_WM_QUIT = bits(platform::WM_QUIT);
constexpr std::uint32_t our_WM_ERASEBKGND = bits(platform::WM_ERASEBKGND);
constexpr std::uint32_t our_WM_SHOWWINDOW = bits(platform::WM_SHOWWINDOW);
constexpr std::uint32_t our_WM_ACTIVATEAPP = bits(platform::WM_ACTIVATEAPP);
constexpr std::uint32_t our_WM_SETCURSOR = bits(platform::WM_SETCURSOR);
constexpr std::uint32_t our_WM_DRAWITEM = bits(platform::WM_DRAWITEM);
constexpr std::uint32_t our_WM_NOTIFY = bits(platform::WM_NOTIFY);
constexpr std::uint32_t our_WM_KEYDOWN = bits(platform::WM_KEYDOWN);
constexpr std::uint32_t our_WM_KEYUP = bits(platform::WM_KEYUP);
constexpr std::uint32_t our_WM_CHAR = bits(platform::WM_CHAR);
constexpr std::uint32_t our_WM_SYSKEYDOWN = bits(platform::WM_SYSKEYDOWN);
constexpr std::uint32_t our_WM_SYSKEYUP = bits(platform::WM_SYSKEYUP);
constexpr std::uint32_t our_WM_INITDIALOG = bits(platform::WM_INITDIALOG);
constexpr std::uint32_t our_WM_COMMAND = bits(platform::WM_COMMAND);
constexpr std::uint32_t our_WM_SYSCOMMAND = bits(platform::WM_SYSCOMMAND);
constexpr std::uint32_t our_WM_TIMER = bits(platform::WM_TIMER);
constexpr std::uint32_t our_WM_MOUSEMOVE = bits(platform::WM_MOUSEMOVE);
constexpr std::uint32_t our_WM_LBUTTONDOWN = bits(platform::WM_LBUTTONDOWN);
constexpr std::uint32_t our_WM_LBUTTONUP = bits(platform::WM_LBUTTONUP);
constexpr std::uint32_t our_WM_RBUTTONDOWN = bits(platform::WM_RBUTTONDOWN);
constexpr std::uint32_t our_WM_RBUTTONUP = bits(platform::WM_RBUTTONUP);
constexpr std::uint32_t our_WM_MBUTTONDOWN = bits(platform::WM_MBUTTONDOWN);
constexpr std::uint32_t our_WM_MBUTTONUP = bits(platform::WM_MBUTTONUP);
constexpr std::uint32_t our_WM_MOUSEWHEEL = bits(platform::WM_MOUSEWHEEL);
constexpr std::uint32_t our_WM_POWERBROADCAST = bits(platform::WM_POWERBROADCAST);
constexpr std::uint32_t our_WM_EXITSIZEMOVE = bits(platform::WM_EXITSIZEMOVE);
constexpr std::uint32_t our_WM_USER = bits(platform::WM_USER);
constexpr std::uint32_t our_SIZE_RESTORED = bits(platform::SIZE_RESTORED);
constexpr std::uint32_t our_SIZE_MINIMIZED = bits(platform::SIZE_MINIMIZED);
constexpr std::uint32_t our_SIZE_MAXIMIZED = bits(platform::SIZE_MAXIMIZED);
constexpr std::uint32_t our_SC_SIZE = bits(platform::SC_SIZE);
constexpr std::uint32_t our_SC_MOVE = bits(platform::SC_MOVE);
constexpr std::uint32_t our_SC_MINIMIZE = bits(platform::SC_MINIMIZE);
constexpr std::uint32_t our_SC_MAXIMIZE = bits(platform::SC_MAXIMIZE);
constexpr std::uint32_t our_SC_NEXTWINDOW = bits(platform::SC_NEXTWINDOW);
constexpr std::uint32_t our_SC_PREVWINDOW = bits(platform::SC_PREVWINDOW);
constexpr std::uint32_t our_SC_CLOSE = bits(platform::SC_CLOSE);
constexpr std::uint32_t our_SC_SCREENSAVE = bits(platform::SC_SCREENSAVE);
constexpr std::uint32_t our_SC_MONITORPOWER = bits(platform::SC_MONITORPOWER);
constexpr std::uint32_t our_PBT_APMQUERYSUSPEND = bits(platform::PBT_APMQUERYSUSPEND);
constexpr std::uint32_t our_PBT_APMSUSPEND = bits(platform::PBT_APMSUSPEND);
constexpr std::uint32_t our_PBT_APMRESUMESUSPEND = bits(platform::PBT_APMRESUMESUSPEND);
constexpr std::uint32_t our_MK_LBUTTON = bits(platform::MK_LBUTTON);
constexpr std::uint32_t our_MK_RBUTTON = bits(platform::MK_RBUTTON);
constexpr std::uint32_t our_MK_SHIFT = bits(platform::MK_SHIFT);
constexpr std::uint32_t our_MK_CONTROL = bits(platform::MK_CONTROL);
constexpr std::uint32_t our_MK_MBUTTON = bits(platform::MK_MBUTTON);
constexpr std::uint32_t our_VK_BACK = bits(platform::VK_BACK);
constexpr std::uint32_t our_VK_TAB = bits(platform::VK_TAB);
constexpr std::uint32_t our_VK_RETURN = bits(platform::VK_RETURN);
constexpr std::uint32_t our_VK_SHIFT = bits(platform::VK_SHIFT);
constexpr std::uint32_t our_VK_CONTROL = bits(platform::VK_CONTROL);
constexpr std::uint32_t our_VK_MENU = bits(platform::VK_MENU);
constexpr std::uint32_t our_VK_PAUSE = bits(platform::VK_PAUSE);
constexpr std::uint32_t our_VK_CAPITAL = bits(platform::VK_CAPITAL);
constexpr std::uint32_t our_VK_ESCAPE = bits(platform::VK_ESCAPE);
constexpr std::uint32_t our_VK_SPACE = bits(platform::VK_SPACE);
constexpr std::uint32_t our_VK_PRIOR = bits(platform::VK_PRIOR);
constexpr std::uint32_t our_VK_NEXT = bits(platform::VK_NEXT);
constexpr std::uint32_t our_VK_END = bits(platform::VK_END);
constexpr std::uint32_t our_VK_HOME = bits(platform::VK_HOME);
constexpr std::uint32_t our_VK_LEFT = bits(platform::VK_LEFT);
constexpr std::uint32_t our_VK_UP = bits(platform::VK_UP);
constexpr std::uint32_t our_VK_RIGHT = bits(platform::VK_RIGHT);
constexpr std::uint32_t our_VK_DOWN = bits(platform::VK_DOWN);
constexpr std::uint32_t our_VK_INSERT = bits(platform::VK_INSERT);
constexpr std::uint32_t our_VK_DELETE = bits(platform::VK_DELETE);
constexpr std::uint32_t our_VK_NUMPAD0 = bits(platform::VK_NUMPAD0);
constexpr std::uint32_t our_VK_F1 = bits(platform::VK_F1);
constexpr std::uint32_t our_WS_OVERLAPPED = bits(platform::WS_OVERLAPPED);
constexpr std::uint32_t our_WS_POPUP = bits(platform::WS_POPUP);
constexpr std::uint32_t our_WS_CHILD = bits(platform::WS_CHILD);
constexpr std::uint32_t our_WS_MINIMIZE = bits(platform::WS_MINIMIZE);
constexpr std::uint32_t our_WS_VISIBLE = bits(platform::WS_VISIBLE);
constexpr std::uint32_t our_WS_DISABLED = bits(platform::WS_DISABLED);
constexpr std::uint32_t our_WS_CLIPSIBLINGS = bits(platform::WS_CLIPSIBLINGS);
constexpr std::uint32_t our_WS_CLIPCHILDREN = bits(platform::WS_CLIPCHILDREN);
constexpr std::uint32_t our_WS_MAXIMIZE = bits(platform::WS_MAXIMIZE);
constexpr std::uint32_t our_WS_CAPTION = bits(platform::WS_CAPTION);
constexpr std::uint32_t our_WS_BORDER = bits(platform::WS_BORDER);
constexpr std::uint32_t our_WS_SYSMENU = bits(platform::WS_SYSMENU);
constexpr std::uint32_t our_WS_THICKFRAME = bits(platform::WS_THICKFRAME);
constexpr std::uint32_t our_WS_MINIMIZEBOX = bits(platform::WS_MINIMIZEBOX);
constexpr std::uint32_t our_WS_MAXIMIZEBOX = bits(platform::WS_MAXIMIZEBOX);
constexpr std::uint32_t our_WS_OVERLAPPEDWINDOW = bits(platform::WS_OVERLAPPEDWINDOW);
constexpr std::uint32_t our_WS_EX_TOPMOST = bits(platform::WS_EX_TOPMOST);
constexpr std::uint32_t our_WS_EX_TOOLWINDOW = bits(platform::WS_EX_TOOLWINDOW);
constexpr std::uint32_t our_CW_USEDEFAULT = bits(platform::CW_USEDEFAULT);
constexpr std::uint32_t our_CS_VREDRAW = bits(platform::CS_VREDRAW);
constexpr std::uint32_t our_CS_HREDRAW = bits(platform::CS_HREDRAW);
constexpr std::uint32_t our_CS_DBLCLKS = bits(platform::CS_DBLCLKS);
constexpr std::uint32_t our_SW_HIDE = bits(platform::SW_HIDE);
constexpr std::uint32_t our_SW_SHOWNORMAL = bits(platform::SW_SHOWNORMAL);
constexpr std::uint32_t our_SW_SHOWMINIMIZED = bits(platform::SW_SHOWMINIMIZED);
constexpr std::uint32_t our_SW_SHOWMAXIMIZED = bits(platform::SW_SHOWMAXIMIZED);
constexpr std::uint32_t our_SW_MAXIMIZE = bits(platform::SW_MAXIMIZE);
constexpr std::uint32_t our_SW_SHOWNOACTIVATE = bits(platform::SW_SHOWNOACTIVATE);
constexpr std::uint32_t our_SW_SHOW = bits(platform::SW_SHOW);
constexpr std::uint32_t our_SW_MINIMIZE = bits(platform::SW_MINIMIZE);
constexpr std::uint32_t our_SW_SHOWNA = bits(platform::SW_SHOWNA);
constexpr std::uint32_t our_SW_RESTORE = bits(platform::SW_RESTORE);
constexpr std::uint32_t our_SWP_NOSIZE = bits(platform::SWP_NOSIZE);
constexpr std::uint32_t our_SWP_NOMOVE = bits(platform::SWP_NOMOVE);
constexpr std::uint32_t our_SWP_NOZORDER = bits(platform::SWP_NOZORDER);
constexpr std::uint32_t our_SWP_NOREDRAW = bits(platform::SWP_NOREDRAW);
constexpr std::uint32_t our_SWP_NOACTIVATE = bits(platform::SWP_NOACTIVATE);
constexpr std::uint32_t our_SWP_FRAMECHANGED = bits(platform::SWP_FRAMECHANGED);
constexpr std::uint32_t our_SWP_SHOWWINDOW = bits(platform::SWP_SHOWWINDOW);
constexpr std::uint32_t our_SWP_HIDEWINDOW = bits(platform::SWP_HIDEWINDOW);
constexpr std::uint32_t our_PM_NOREMOVE = bits(platform::PM_NOREMOVE);
constexpr std::uint32_t our_PM_REMOVE = bits(platform::PM_REMOVE);
constexpr std::uint32_t our_WHITE_BRUSH = bits(platform::WHITE_BRUSH);
constexpr std::uint32_t our_LTGRAY_BRUSH = bits(platform::LTGRAY_BRUSH);
constexpr std::uint32_t our_GRAY_BRUSH = bits(platform::GRAY_BRUSH);
constexpr std::uint32_t our_DKGRAY_BRUSH = bits(platform::DKGRAY_BRUSH);
constexpr std::uint32_t our_BLACK_BRUSH = bits(platform::BLACK_BRUSH);
constexpr std::uint32_t our_NULL_BRUSH = bits(platform::NULL_BRUSH);
constexpr std::uint32_t our_FW_NORMAL = bits(platform::FW_NORMAL);
constexpr std::uint32_t our_FW_BOLD = bits(platform::FW_BOLD);
constexpr std::uint32_t our_DEFAULT_CHARSET = bits(platform::DEFAULT_CHARSET);
constexpr std::uint32_t our_OUT_DEFAULT_PRECIS = bits(platform::OUT_DEFAULT_PRECIS);
constexpr std::uint32_t our_CLIP_DEFAULT_PRECIS = bits(platform::CLIP_DEFAULT_PRECIS);
constexpr std::uint32_t our_ANTIALIASED_QUALITY = bits(platform::ANTIALIASED_QUALITY);
constexpr std::uint32_t our_VARIABLE_PITCH = bits(platform::VARIABLE_PITCH);
constexpr std::uint32_t our_COLOR_BACKGROUND = bits(platform::COLOR_BACKGROUND);
constexpr std::uint32_t our_COLOR_WINDOW = bits(platform::COLOR_WINDOW);
constexpr std::uint32_t our_COLOR_WINDOWTEXT = bits(platform::COLOR_WINDOWTEXT);
constexpr std::uint32_t our_COLOR_BTNFACE = bits(platform::COLOR_BTNFACE);
constexpr std::uint32_t our_SM_CXSCREEN = bits(platform::SM_CXSCREEN);
constexpr std::uint32_t our_SM_CYSCREEN = bits(platform::SM_CYSCREEN);
constexpr std::uint32_t our_SM_XVIRTUALSCREEN = bits(platform::SM_XVIRTUALSCREEN);
constexpr std::uint32_t our_SM_YVIRTUALSCREEN = bits(platform::SM_YVIRTUALSCREEN);
constexpr std::uint32_t our_SM_CXVIRTUALSCREEN = bits(platform::SM_CXVIRTUALSCREEN);
constexpr std::uint32_t our_SM_CYVIRTUALSCREEN = bits(platform::SM_CYVIRTUALSCREEN);
constexpr std::uint32_t our_SM_CMONITORS = bits(platform::SM_CMONITORS);
constexpr std::uint32_t our_SM_SAMEDISPLAYFORMAT = bits(platform::SM_SAMEDISPLAYFORMAT);
constexpr std::uint32_t our_SPI_GETWORKAREA = bits(platform::SPI_GETWORKAREA);
constexpr std::uint32_t our_SPI_SCREENSAVERRUNNING = bits(platform::SPI_SCREENSAVERRUNNING);
constexpr std::uint32_t our_MB_OK = bits(platform::MB_OK);
constexpr std::uint32_t our_MB_OKCANCEL = bits(platform::MB_OKCANCEL);
constexpr std::uint32_t our_MB_YESNOCANCEL = bits(platform::MB_YESNOCANCEL);
constexpr std::uint32_t our_MB_YESNO = bits(platform::MB_YESNO);
constexpr std::uint32_t our_MB_ICONERROR = bits(platform::MB_ICONERROR);
constexpr std::uint32_t our_MB_ICONHAND = bits(platform::MB_ICONHAND);
constexpr std::uint32_t our_MB_ICONSTOP = bits(platform::MB_ICONSTOP);
constexpr std::uint32_t our_MB_ICONQUESTION = bits(platform::MB_ICONQUESTION);
constexpr std::uint32_t our_MB_ICONEXCLAMATION = bits(platform::MB_ICONEXCLAMATION);
constexpr std::uint32_t our_MB_ICONWARNING = bits(platform::MB_ICONWARNING);
constexpr std::uint32_t our_MB_ICONINFORMATION = bits(platform::MB_ICONINFORMATION);
constexpr std::uint32_t our_MB_ICONASTERISK = bits(platform::MB_ICONASTERISK);
constexpr std::uint32_t our_MB_TOPMOST = bits(platform::MB_TOPMOST);
constexpr std::uint32_t our_IDOK = bits(platform::IDOK);
constexpr std::uint32_t our_IDCANCEL = bits(platform::IDCANCEL);
constexpr std::uint32_t our_IDYES = bits(platform::IDYES);
constexpr std::uint32_t our_IDNO = bits(platform::IDNO);
constexpr std::uint32_t our_MONITOR_DEFAULTTONULL = bits(platform::MONITOR_DEFAULTTONULL);
constexpr std::uint32_t our_MONITOR_DEFAULTTOPRIMARY = bits(platform::MONITOR_DEFAULTTOPRIMARY);
constexpr std::uint32_t our_MONITOR_DEFAULTTONEAREST = bits(platform::MONITOR_DEFAULTTONEAREST);
constexpr std::uint32_t our_MONITORINFOF_PRIMARY = bits(platform::MONITORINFOF_PRIMARY);
constexpr std::uint32_t our_CCHDEVICENAME = bits(platform::CCHDEVICENAME);
constexpr std::uint32_t our_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = bits(platform::DISPLAY_DEVICE_ATTACHED_TO_DESKTOP);
constexpr std::uint32_t our_DISPLAY_DEVICE_MULTI_DRIVER = bits(platform::DISPLAY_DEVICE_MULTI_DRIVER);
constexpr std::uint32_t our_DISPLAY_DEVICE_PRIMARY_DEVICE = bits(platform::DISPLAY_DEVICE_PRIMARY_DEVICE);
constexpr std::uint32_t our_DISPLAY_DEVICE_MIRRORING_DRIVER = bits(platform::DISPLAY_DEVICE_MIRRORING_DRIVER);
constexpr std::uint32_t our_ENUM_CURRENT_SETTINGS = bits(platform::ENUM_CURRENT_SETTINGS);
constexpr std::uint32_t our_ENUM_REGISTRY_SETTINGS = bits(platform::ENUM_REGISTRY_SETTINGS);
constexpr std::uint32_t our_D3D_SDK_VERSION = bits(platform::D3D_SDK_VERSION);
constexpr std::uint32_t our_D3DADAPTER_DEFAULT = bits(platform::D3DADAPTER_DEFAULT);
constexpr std::uint32_t our_D3DENUM_NO_WHQL_LEVEL = bits(platform::D3DENUM_NO_WHQL_LEVEL);
constexpr std::uint32_t our_D3D_OK = bits(platform::D3D_OK);
constexpr std::uint32_t our_E_NOTIMPL = bits(platform::E_NOTIMPL);
constexpr std::uint32_t our_D3DERR_WRONGTEXTUREFORMAT = bits(platform::D3DERR_WRONGTEXTUREFORMAT);
constexpr std::uint32_t our_D3DERR_UNSUPPORTEDCOLOROPERATION = bits(platform::D3DERR_UNSUPPORTEDCOLOROPERATION);
constexpr std::uint32_t our_D3DERR_UNSUPPORTEDCOLORARG = bits(platform::D3DERR_UNSUPPORTEDCOLORARG);
constexpr std::uint32_t our_D3DERR_UNSUPPORTEDALPHAOPERATION = bits(platform::D3DERR_UNSUPPORTEDALPHAOPERATION);
constexpr std::uint32_t our_D3DERR_UNSUPPORTEDALPHAARG = bits(platform::D3DERR_UNSUPPORTEDALPHAARG);
constexpr std::uint32_t our_D3DERR_TOOMANYOPERATIONS = bits(platform::D3DERR_TOOMANYOPERATIONS);
constexpr std::uint32_t our_D3DERR_CONFLICTINGTEXTUREFILTER = bits(platform::D3DERR_CONFLICTINGTEXTUREFILTER);
constexpr std::uint32_t our_D3DERR_DRIVERINTERNALERROR = bits(platform::D3DERR_DRIVERINTERNALERROR);
constexpr std::uint32_t our_D3DERR_NOTFOUND = bits(platform::D3DERR_NOTFOUND);
constexpr std::uint32_t our_D3DERR_MOREDATA = bits(platform::D3DERR_MOREDATA);
constexpr std::uint32_t our_D3DERR_DEVICELOST = bits(platform::D3DERR_DEVICELOST);
constexpr std::uint32_t our_D3DERR_DEVICENOTRESET = bits(platform::D3DERR_DEVICENOTRESET);
constexpr std::uint32_t our_D3DERR_NOTAVAILABLE = bits(platform::D3DERR_NOTAVAILABLE);
constexpr std::uint32_t our_D3DERR_INVALIDDEVICE = bits(platform::D3DERR_INVALIDDEVICE);
constexpr std::uint32_t our_D3DERR_INVALIDCALL = bits(platform::D3DERR_INVALIDCALL);
constexpr std::uint32_t our_D3DERR_DRIVERINVALIDCALL = bits(platform::D3DERR_DRIVERINVALIDCALL);
constexpr std::uint32_t our_D3DERR_OUTOFVIDEOMEMORY = bits(platform::D3DERR_OUTOFVIDEOMEMORY);
constexpr std::uint32_t our_D3DTA_SELECTMASK = bits(platform::D3DTA_SELECTMASK);
constexpr std::uint32_t our_D3DTA_DIFFUSE = bits(platform::D3DTA_DIFFUSE);
constexpr std::uint32_t our_D3DTA_CURRENT = bits(platform::D3DTA_CURRENT);
constexpr std::uint32_t our_D3DTA_TEXTURE = bits(platform::D3DTA_TEXTURE);
constexpr std::uint32_t our_D3DTA_TFACTOR = bits(platform::D3DTA_TFACTOR);
constexpr std::uint32_t our_D3DTA_SPECULAR = bits(platform::D3DTA_SPECULAR);
constexpr std::uint32_t our_D3DTA_TEMP = bits(platform::D3DTA_TEMP);
constexpr std::uint32_t our_D3DTA_COMPLEMENT = bits(platform::D3DTA_COMPLEMENT);
constexpr std::uint32_t our_D3DTA_ALPHAREPLICATE = bits(platform::D3DTA_ALPHAREPLICATE);
constexpr std::uint32_t our_D3DCREATE_FPU_PRESERVE = bits(platform::D3DCREATE_FPU_PRESERVE);
constexpr std::uint32_t our_D3DCREATE_MULTITHREADED = bits(platform::D3DCREATE_MULTITHREADED);
constexpr std::uint32_t our_D3DCREATE_PUREDEVICE = bits(platform::D3DCREATE_PUREDEVICE);
constexpr std::uint32_t our_D3DCREATE_SOFTWARE_VERTEXPROCESSING = bits(platform::D3DCREATE_SOFTWARE_VERTEXPROCESSING);
constexpr std::uint32_t our_D3DCREATE_HARDWARE_VERTEXPROCESSING = bits(platform::D3DCREATE_HARDWARE_VERTEXPROCESSING);
constexpr std::uint32_t our_D3DCREATE_MIXED_VERTEXPROCESSING = bits(platform::D3DCREATE_MIXED_VERTEXPROCESSING);
constexpr std::uint32_t our_D3DPRESENT_RATE_DEFAULT = bits(platform::D3DPRESENT_RATE_DEFAULT);
constexpr std::uint32_t our_D3DPRESENT_INTERVAL_DEFAULT = bits(platform::D3DPRESENT_INTERVAL_DEFAULT);
constexpr std::uint32_t our_D3DPRESENT_INTERVAL_ONE = bits(platform::D3DPRESENT_INTERVAL_ONE);
constexpr std::uint32_t our_D3DPRESENT_INTERVAL_TWO = bits(platform::D3DPRESENT_INTERVAL_TWO);
constexpr std::uint32_t our_D3DPRESENT_INTERVAL_IMMEDIATE = bits(platform::D3DPRESENT_INTERVAL_IMMEDIATE);
constexpr std::uint32_t our_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = bits(platform::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER);
constexpr std::uint32_t our_D3DCLEAR_TARGET = bits(platform::D3DCLEAR_TARGET);
constexpr std::uint32_t our_D3DCLEAR_ZBUFFER = bits(platform::D3DCLEAR_ZBUFFER);
constexpr std::uint32_t our_D3DCLEAR_STENCIL = bits(platform::D3DCLEAR_STENCIL);
constexpr std::uint32_t our_D3DLOCK_DISCARD = bits(platform::D3DLOCK_DISCARD);
constexpr std::uint32_t our_D3DLOCK_NOOVERWRITE = bits(platform::D3DLOCK_NOOVERWRITE);
constexpr std::uint32_t our_D3DLOCK_NOSYSLOCK = bits(platform::D3DLOCK_NOSYSLOCK);
constexpr std::uint32_t our_D3DLOCK_READONLY = bits(platform::D3DLOCK_READONLY);
constexpr std::uint32_t our_D3DUSAGE_RENDERTARGET = bits(platform::D3DUSAGE_RENDERTARGET);
constexpr std::uint32_t our_D3DUSAGE_DEPTHSTENCIL = bits(platform::D3DUSAGE_DEPTHSTENCIL);
constexpr std::uint32_t our_D3DUSAGE_DYNAMIC = bits(platform::D3DUSAGE_DYNAMIC);
constexpr std::uint32_t our_D3DFVF_XYZ = bits(platform::D3DFVF_XYZ);
constexpr std::uint32_t our_D3DFVF_XYZRHW = bits(platform::D3DFVF_XYZRHW);
constexpr std::uint32_t our_D3DFVF_POSITION_MASK = bits(platform::D3DFVF_POSITION_MASK);
constexpr std::uint32_t our_D3DFVF_NORMAL = bits(platform::D3DFVF_NORMAL);
constexpr std::uint32_t our_D3DFVF_PSIZE = bits(platform::D3DFVF_PSIZE);
constexpr std::uint32_t our_D3DFVF_DIFFUSE = bits(platform::D3DFVF_DIFFUSE);
constexpr std::uint32_t our_D3DFVF_SPECULAR = bits(platform::D3DFVF_SPECULAR);
constexpr std::uint32_t our_D3DFVF_TEXCOUNT_MASK = bits(platform::D3DFVF_TEXCOUNT_MASK);
constexpr std::uint32_t our_D3DFVF_TEXCOUNT_SHIFT = bits(platform::D3DFVF_TEXCOUNT_SHIFT);
constexpr std::uint32_t our_D3DFVF_TEX0 = bits(platform::D3DFVF_TEX0);
constexpr std::uint32_t our_D3DFVF_TEX1 = bits(platform::D3DFVF_TEX1);
constexpr std::uint32_t our_D3DFVF_TEX2 = bits(platform::D3DFVF_TEX2);
constexpr std::uint32_t our_D3DCAPS_READ_SCANLINE = bits(platform::D3DCAPS_READ_SCANLINE);
constexpr std::uint32_t our_D3DCAPS2_NO2DDURING3DSCENE = bits(platform::D3DCAPS2_NO2DDURING3DSCENE);
constexpr std::uint32_t our_D3DCAPS2_FULLSCREENGAMMA = bits(platform::D3DCAPS2_FULLSCREENGAMMA);
constexpr std::uint32_t our_D3DCAPS2_CANRENDERWINDOWED = bits(platform::D3DCAPS2_CANRENDERWINDOWED);
constexpr std::uint32_t our_D3DCAPS2_CANCALIBRATEGAMMA = bits(platform::D3DCAPS2_CANCALIBRATEGAMMA);
constexpr std::uint32_t our_D3DCAPS2_DYNAMICTEXTURES = bits(platform::D3DCAPS2_DYNAMICTEXTURES);
constexpr std::uint32_t our_D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD =
    bits(platform::D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD);
constexpr std::uint32_t our_D3DDEVCAPS_EXECUTESYSTEMMEMORY = bits(platform::D3DDEVCAPS_EXECUTESYSTEMMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_EXECUTEVIDEOMEMORY = bits(platform::D3DDEVCAPS_EXECUTEVIDEOMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_TLVERTEXSYSTEMMEMORY = bits(platform::D3DDEVCAPS_TLVERTEXSYSTEMMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_TLVERTEXVIDEOMEMORY = bits(platform::D3DDEVCAPS_TLVERTEXVIDEOMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_TEXTURESYSTEMMEMORY = bits(platform::D3DDEVCAPS_TEXTURESYSTEMMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_TEXTUREVIDEOMEMORY = bits(platform::D3DDEVCAPS_TEXTUREVIDEOMEMORY);
constexpr std::uint32_t our_D3DDEVCAPS_DRAWPRIMTLVERTEX = bits(platform::D3DDEVCAPS_DRAWPRIMTLVERTEX);
constexpr std::uint32_t our_D3DDEVCAPS_CANRENDERAFTERFLIP = bits(platform::D3DDEVCAPS_CANRENDERAFTERFLIP);
constexpr std::uint32_t our_D3DDEVCAPS_DRAWPRIMITIVES2 = bits(platform::D3DDEVCAPS_DRAWPRIMITIVES2);
constexpr std::uint32_t our_D3DDEVCAPS_DRAWPRIMITIVES2EX = bits(platform::D3DDEVCAPS_DRAWPRIMITIVES2EX);
constexpr std::uint32_t our_D3DDEVCAPS_HWTRANSFORMANDLIGHT = bits(platform::D3DDEVCAPS_HWTRANSFORMANDLIGHT);
constexpr std::uint32_t our_D3DDEVCAPS_HWRASTERIZATION = bits(platform::D3DDEVCAPS_HWRASTERIZATION);
constexpr std::uint32_t our_D3DDEVCAPS_PUREDEVICE = bits(platform::D3DDEVCAPS_PUREDEVICE);
constexpr std::uint32_t our_D3DPMISCCAPS_CULLNONE = bits(platform::D3DPMISCCAPS_CULLNONE);
constexpr std::uint32_t our_D3DPMISCCAPS_CULLCW = bits(platform::D3DPMISCCAPS_CULLCW);
constexpr std::uint32_t our_D3DPMISCCAPS_CULLCCW = bits(platform::D3DPMISCCAPS_CULLCCW);
constexpr std::uint32_t our_D3DPMISCCAPS_BLENDOP = bits(platform::D3DPMISCCAPS_BLENDOP);
constexpr std::uint32_t our_D3DPSHADECAPS_COLORGOURAUDRGB = bits(platform::D3DPSHADECAPS_COLORGOURAUDRGB);
constexpr std::uint32_t our_D3DPSHADECAPS_SPECULARGOURAUDRGB = bits(platform::D3DPSHADECAPS_SPECULARGOURAUDRGB);
constexpr std::uint32_t our_D3DPSHADECAPS_ALPHAGOURAUDBLEND = bits(platform::D3DPSHADECAPS_ALPHAGOURAUDBLEND);
constexpr std::uint32_t our_D3DPBLENDCAPS_ZERO = bits(platform::D3DPBLENDCAPS_ZERO);
constexpr std::uint32_t our_D3DPBLENDCAPS_ONE = bits(platform::D3DPBLENDCAPS_ONE);
constexpr std::uint32_t our_D3DPBLENDCAPS_SRCCOLOR = bits(platform::D3DPBLENDCAPS_SRCCOLOR);
constexpr std::uint32_t our_D3DPBLENDCAPS_INVSRCCOLOR = bits(platform::D3DPBLENDCAPS_INVSRCCOLOR);
constexpr std::uint32_t our_D3DPBLENDCAPS_SRCALPHA = bits(platform::D3DPBLENDCAPS_SRCALPHA);
constexpr std::uint32_t our_D3DPBLENDCAPS_INVSRCALPHA = bits(platform::D3DPBLENDCAPS_INVSRCALPHA);
constexpr std::uint32_t our_D3DPBLENDCAPS_DESTALPHA = bits(platform::D3DPBLENDCAPS_DESTALPHA);
constexpr std::uint32_t our_D3DPBLENDCAPS_INVDESTALPHA = bits(platform::D3DPBLENDCAPS_INVDESTALPHA);
constexpr std::uint32_t our_D3DPBLENDCAPS_DESTCOLOR = bits(platform::D3DPBLENDCAPS_DESTCOLOR);
constexpr std::uint32_t our_D3DPBLENDCAPS_INVDESTCOLOR = bits(platform::D3DPBLENDCAPS_INVDESTCOLOR);
constexpr std::uint32_t our_D3DPTEXTURECAPS_PERSPECTIVE = bits(platform::D3DPTEXTURECAPS_PERSPECTIVE);
constexpr std::uint32_t our_D3DPTEXTURECAPS_POW2 = bits(platform::D3DPTEXTURECAPS_POW2);
constexpr std::uint32_t our_D3DPTEXTURECAPS_ALPHA = bits(platform::D3DPTEXTURECAPS_ALPHA);
constexpr std::uint32_t our_D3DPTEXTURECAPS_SQUAREONLY = bits(platform::D3DPTEXTURECAPS_SQUAREONLY);
constexpr std::uint32_t our_D3DPTEXTURECAPS_MIPMAP = bits(platform::D3DPTEXTURECAPS_MIPMAP);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MINFPOINT = bits(platform::D3DPTFILTERCAPS_MINFPOINT);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MINFLINEAR = bits(platform::D3DPTFILTERCAPS_MINFLINEAR);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MIPFPOINT = bits(platform::D3DPTFILTERCAPS_MIPFPOINT);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MIPFLINEAR = bits(platform::D3DPTFILTERCAPS_MIPFLINEAR);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MAGFPOINT = bits(platform::D3DPTFILTERCAPS_MAGFPOINT);
constexpr std::uint32_t our_D3DPTFILTERCAPS_MAGFLINEAR = bits(platform::D3DPTFILTERCAPS_MAGFLINEAR);
constexpr std::uint32_t our_D3DPTADDRESSCAPS_WRAP = bits(platform::D3DPTADDRESSCAPS_WRAP);
constexpr std::uint32_t our_D3DPTADDRESSCAPS_MIRROR = bits(platform::D3DPTADDRESSCAPS_MIRROR);
constexpr std::uint32_t our_D3DPTADDRESSCAPS_CLAMP = bits(platform::D3DPTADDRESSCAPS_CLAMP);
constexpr std::uint32_t our_D3DPTADDRESSCAPS_BORDER = bits(platform::D3DPTADDRESSCAPS_BORDER);
constexpr std::uint32_t our_D3DPCMPCAPS_ALWAYS = bits(platform::D3DPCMPCAPS_ALWAYS);
constexpr std::uint32_t our_D3DTEXOPCAPS_DISABLE = bits(platform::D3DTEXOPCAPS_DISABLE);
constexpr std::uint32_t our_D3DTEXOPCAPS_SELECTARG1 = bits(platform::D3DTEXOPCAPS_SELECTARG1);
constexpr std::uint32_t our_D3DTEXOPCAPS_SELECTARG2 = bits(platform::D3DTEXOPCAPS_SELECTARG2);
constexpr std::uint32_t our_D3DTEXOPCAPS_MODULATE = bits(platform::D3DTEXOPCAPS_MODULATE);
constexpr std::uint32_t our_D3DTEXOPCAPS_MODULATE2X = bits(platform::D3DTEXOPCAPS_MODULATE2X);
constexpr std::uint32_t our_D3DTEXOPCAPS_MODULATE4X = bits(platform::D3DTEXOPCAPS_MODULATE4X);
constexpr std::uint32_t our_D3DTEXOPCAPS_ADD = bits(platform::D3DTEXOPCAPS_ADD);
constexpr std::uint32_t our_D3DTEXOPCAPS_ADDSIGNED = bits(platform::D3DTEXOPCAPS_ADDSIGNED);
constexpr std::uint32_t our_D3DTEXOPCAPS_SUBTRACT = bits(platform::D3DTEXOPCAPS_SUBTRACT);
constexpr std::uint32_t our_D3DVTXPCAPS_TEXGEN = bits(platform::D3DVTXPCAPS_TEXGEN);
constexpr std::uint32_t our_D3DVTXPCAPS_MATERIALSOURCE7 = bits(platform::D3DVTXPCAPS_MATERIALSOURCE7);
constexpr std::uint32_t our_D3DVTXPCAPS_DIRECTIONALLIGHTS = bits(platform::D3DVTXPCAPS_DIRECTIONALLIGHTS);
constexpr std::uint32_t our_D3DVTXPCAPS_POSITIONALLIGHTS = bits(platform::D3DVTXPCAPS_POSITIONALLIGHTS);
constexpr std::uint32_t our_D3DVTXPCAPS_LOCALVIEWER = bits(platform::D3DVTXPCAPS_LOCALVIEWER);
constexpr std::uint32_t our_DS_OK = bits(platform::DS_OK);
constexpr std::uint32_t our_DSERR_ALLOCATED = bits(platform::DSERR_ALLOCATED);
constexpr std::uint32_t our_DSERR_CONTROLUNAVAIL = bits(platform::DSERR_CONTROLUNAVAIL);
constexpr std::uint32_t our_DSERR_INVALIDPARAM = bits(platform::DSERR_INVALIDPARAM);
constexpr std::uint32_t our_DSERR_INVALIDCALL = bits(platform::DSERR_INVALIDCALL);
constexpr std::uint32_t our_DSERR_GENERIC = bits(platform::DSERR_GENERIC);
constexpr std::uint32_t our_DSERR_PRIOLEVELNEEDED = bits(platform::DSERR_PRIOLEVELNEEDED);
constexpr std::uint32_t our_DSERR_OUTOFMEMORY = bits(platform::DSERR_OUTOFMEMORY);
constexpr std::uint32_t our_DSERR_BADFORMAT = bits(platform::DSERR_BADFORMAT);
constexpr std::uint32_t our_DSERR_UNSUPPORTED = bits(platform::DSERR_UNSUPPORTED);
constexpr std::uint32_t our_DSERR_NODRIVER = bits(platform::DSERR_NODRIVER);
constexpr std::uint32_t our_DSERR_BUFFERLOST = bits(platform::DSERR_BUFFERLOST);
constexpr std::uint32_t our_DSSCL_NORMAL = bits(platform::DSSCL_NORMAL);
constexpr std::uint32_t our_DSSCL_PRIORITY = bits(platform::DSSCL_PRIORITY);
constexpr std::uint32_t our_DSSCL_EXCLUSIVE = bits(platform::DSSCL_EXCLUSIVE);
constexpr std::uint32_t our_DSSCL_WRITEPRIMARY = bits(platform::DSSCL_WRITEPRIMARY);
constexpr std::uint32_t our_DSBCAPS_PRIMARYBUFFER = bits(platform::DSBCAPS_PRIMARYBUFFER);
constexpr std::uint32_t our_DSBCAPS_STATIC = bits(platform::DSBCAPS_STATIC);
constexpr std::uint32_t our_DSBCAPS_LOCHARDWARE = bits(platform::DSBCAPS_LOCHARDWARE);
constexpr std::uint32_t our_DSBCAPS_LOCSOFTWARE = bits(platform::DSBCAPS_LOCSOFTWARE);
constexpr std::uint32_t our_DSBCAPS_CTRL3D = bits(platform::DSBCAPS_CTRL3D);
constexpr std::uint32_t our_DSBCAPS_CTRLFREQUENCY = bits(platform::DSBCAPS_CTRLFREQUENCY);
constexpr std::uint32_t our_DSBCAPS_CTRLPAN = bits(platform::DSBCAPS_CTRLPAN);
constexpr std::uint32_t our_DSBCAPS_CTRLVOLUME = bits(platform::DSBCAPS_CTRLVOLUME);
constexpr std::uint32_t our_DSBCAPS_CTRLPOSITIONNOTIFY = bits(platform::DSBCAPS_CTRLPOSITIONNOTIFY);
constexpr std::uint32_t our_DSBCAPS_STICKYFOCUS = bits(platform::DSBCAPS_STICKYFOCUS);
constexpr std::uint32_t our_DSBCAPS_GLOBALFOCUS = bits(platform::DSBCAPS_GLOBALFOCUS);
constexpr std::uint32_t our_DSBCAPS_GETCURRENTPOSITION2 = bits(platform::DSBCAPS_GETCURRENTPOSITION2);
constexpr std::uint32_t our_DSBPLAY_LOOPING = bits(platform::DSBPLAY_LOOPING);
constexpr std::uint32_t our_DSBSTATUS_PLAYING = bits(platform::DSBSTATUS_PLAYING);
constexpr std::uint32_t our_DSBSTATUS_BUFFERLOST = bits(platform::DSBSTATUS_BUFFERLOST);
constexpr std::uint32_t our_DSBSTATUS_LOOPING = bits(platform::DSBSTATUS_LOOPING);
constexpr std::uint32_t our_DSBLOCK_FROMWRITECURSOR = bits(platform::DSBLOCK_FROMWRITECURSOR);
constexpr std::uint32_t our_DSBLOCK_ENTIREBUFFER = bits(platform::DSBLOCK_ENTIREBUFFER);
constexpr std::uint32_t our_DSBSIZE_MIN = bits(platform::DSBSIZE_MIN);
constexpr std::uint32_t our_DSBSIZE_MAX = bits(platform::DSBSIZE_MAX);
constexpr std::uint32_t our_WAVE_FORMAT_PCM = bits(platform::WAVE_FORMAT_PCM);
constexpr std::uint32_t our_REG_SZ = bits(platform::REG_SZ);
constexpr std::uint32_t our_REG_BINARY = bits(platform::REG_BINARY);
constexpr std::uint32_t our_REG_DWORD = bits(platform::REG_DWORD);
constexpr std::uint32_t our_ERROR_SUCCESS = bits(platform::ERROR_SUCCESS);
constexpr std::uint32_t our_ERROR_FILE_NOT_FOUND = bits(platform::ERROR_FILE_NOT_FOUND);
constexpr std::uint32_t our_ERROR_ACCESS_DENIED = bits(platform::ERROR_ACCESS_DENIED);
constexpr std::uint32_t our_ERROR_INVALID_HANDLE = bits(platform::ERROR_INVALID_HANDLE);
constexpr std::uint32_t our_ERROR_INVALID_PARAMETER = bits(platform::ERROR_INVALID_PARAMETER);
constexpr std::uint32_t our_ERROR_MORE_DATA = bits(platform::ERROR_MORE_DATA);
constexpr std::uint32_t our_ERROR_NO_MORE_ITEMS = bits(platform::ERROR_NO_MORE_ITEMS);
constexpr std::uint32_t our_ERROR_WRITE_FAULT = bits(platform::ERROR_WRITE_FAULT);
constexpr std::uint32_t our_REG_CREATED_NEW_KEY = bits(platform::REG_CREATED_NEW_KEY);
constexpr std::uint32_t our_REG_OPENED_EXISTING_KEY = bits(platform::REG_OPENED_EXISTING_KEY);
constexpr std::uint32_t our_KEY_READ = bits(platform::KEY_READ);
constexpr std::uint32_t our_KEY_WRITE = bits(platform::KEY_WRITE);
constexpr std::uint32_t our_KEY_ALL_ACCESS = bits(platform::KEY_ALL_ACCESS);
constexpr std::uint32_t our_IDC_STATIC = bits(platform::IDC_STATIC);
constexpr std::uint32_t our_IDABORT = bits(platform::IDABORT);
constexpr std::uint32_t our_IDRETRY = bits(platform::IDRETRY);
constexpr std::uint32_t our_IDIGNORE = bits(platform::IDIGNORE);
constexpr std::uint32_t our_BN_CLICKED = bits(platform::BN_CLICKED);
constexpr std::uint32_t our_CBN_SELCHANGE = bits(platform::CBN_SELCHANGE);
constexpr std::uint32_t our_LBN_SELCHANGE = bits(platform::LBN_SELCHANGE);
constexpr std::uint32_t our_EN_CHANGE = bits(platform::EN_CHANGE);
constexpr std::uint32_t our_BST_UNCHECKED = bits(platform::BST_UNCHECKED);
constexpr std::uint32_t our_BST_CHECKED = bits(platform::BST_CHECKED);
constexpr std::uint32_t our_CB_ERR = bits(platform::CB_ERR);
constexpr std::uint32_t our_LB_ERR = bits(platform::LB_ERR);
constexpr std::uint32_t our_TCN_SELCHANGE = bits(platform::TCN_SELCHANGE);
constexpr std::uint32_t our_WM_APP = bits(platform::WM_APP);
constexpr std::uint32_t our_WM_HSCROLL = bits(platform::WM_HSCROLL);
constexpr std::uint32_t our_TB_THUMBTRACK = bits(platform::TB_THUMBTRACK);
constexpr std::uint32_t our_ODT_BUTTON = bits(platform::ODT_BUTTON);
constexpr std::uint32_t our_ODA_DRAWENTIRE = bits(platform::ODA_DRAWENTIRE);
constexpr std::uint32_t our_CC_RGBINIT = bits(platform::CC_RGBINIT);
constexpr std::uint32_t our_CC_FULLOPEN = bits(platform::CC_FULLOPEN);
constexpr std::uint32_t our_OFN_READONLY = bits(platform::OFN_READONLY);
constexpr std::uint32_t our_OFN_HIDEREADONLY = bits(platform::OFN_HIDEREADONLY);
constexpr std::uint32_t our_OFN_ALLOWMULTISELECT = bits(platform::OFN_ALLOWMULTISELECT);
constexpr std::uint32_t our_OFN_PATHMUSTEXIST = bits(platform::OFN_PATHMUSTEXIST);
constexpr std::uint32_t our_OFN_FILEMUSTEXIST = bits(platform::OFN_FILEMUSTEXIST);
constexpr std::uint32_t our_OFN_EXPLORER = bits(platform::OFN_EXPLORER);
constexpr std::uint32_t our_FNERR_BUFFERTOOSMALL = bits(platform::FNERR_BUFFERTOOSMALL);
constexpr std::uint32_t our_D3DFMT_UNKNOWN = bits(platform::D3DFMT_UNKNOWN);
constexpr std::uint32_t our_D3DFMT_R8G8B8 = bits(platform::D3DFMT_R8G8B8);
constexpr std::uint32_t our_D3DFMT_A8R8G8B8 = bits(platform::D3DFMT_A8R8G8B8);
constexpr std::uint32_t our_D3DFMT_X8R8G8B8 = bits(platform::D3DFMT_X8R8G8B8);
constexpr std::uint32_t our_D3DFMT_R5G6B5 = bits(platform::D3DFMT_R5G6B5);
constexpr std::uint32_t our_D3DFMT_X1R5G5B5 = bits(platform::D3DFMT_X1R5G5B5);
constexpr std::uint32_t our_D3DFMT_A1R5G5B5 = bits(platform::D3DFMT_A1R5G5B5);
constexpr std::uint32_t our_D3DFMT_A4R4G4B4 = bits(platform::D3DFMT_A4R4G4B4);
constexpr std::uint32_t our_D3DFMT_R3G3B2 = bits(platform::D3DFMT_R3G3B2);
constexpr std::uint32_t our_D3DFMT_A8 = bits(platform::D3DFMT_A8);
constexpr std::uint32_t our_D3DFMT_A8R3G3B2 = bits(platform::D3DFMT_A8R3G3B2);
constexpr std::uint32_t our_D3DFMT_X4R4G4B4 = bits(platform::D3DFMT_X4R4G4B4);
constexpr std::uint32_t our_D3DFMT_D16_LOCKABLE = bits(platform::D3DFMT_D16_LOCKABLE);
constexpr std::uint32_t our_D3DFMT_D32 = bits(platform::D3DFMT_D32);
constexpr std::uint32_t our_D3DFMT_D15S1 = bits(platform::D3DFMT_D15S1);
constexpr std::uint32_t our_D3DFMT_D24S8 = bits(platform::D3DFMT_D24S8);
constexpr std::uint32_t our_D3DFMT_D16 = bits(platform::D3DFMT_D16);
constexpr std::uint32_t our_D3DFMT_D24X8 = bits(platform::D3DFMT_D24X8);
constexpr std::uint32_t our_D3DFMT_INDEX16 = bits(platform::D3DFMT_INDEX16);
constexpr std::uint32_t our_D3DFMT_INDEX32 = bits(platform::D3DFMT_INDEX32);
constexpr std::uint32_t our_D3DDEVTYPE_HAL = bits(platform::D3DDEVTYPE_HAL);
constexpr std::uint32_t our_D3DRTYPE_SURFACE = bits(platform::D3DRTYPE_SURFACE);
constexpr std::uint32_t our_D3DRTYPE_VOLUME = bits(platform::D3DRTYPE_VOLUME);
constexpr std::uint32_t our_D3DRTYPE_TEXTURE = bits(platform::D3DRTYPE_TEXTURE);
constexpr std::uint32_t our_D3DRTYPE_VOLUMETEXTURE = bits(platform::D3DRTYPE_VOLUMETEXTURE);
constexpr std::uint32_t our_D3DRTYPE_CUBETEXTURE = bits(platform::D3DRTYPE_CUBETEXTURE);
constexpr std::uint32_t our_D3DRTYPE_VERTEXBUFFER = bits(platform::D3DRTYPE_VERTEXBUFFER);
constexpr std::uint32_t our_D3DRTYPE_INDEXBUFFER = bits(platform::D3DRTYPE_INDEXBUFFER);
constexpr std::uint32_t our_D3DPOOL_DEFAULT = bits(platform::D3DPOOL_DEFAULT);
constexpr std::uint32_t our_D3DSWAPEFFECT_DISCARD = bits(platform::D3DSWAPEFFECT_DISCARD);
constexpr std::uint32_t our_D3DSWAPEFFECT_FLIP = bits(platform::D3DSWAPEFFECT_FLIP);
constexpr std::uint32_t our_D3DSWAPEFFECT_COPY = bits(platform::D3DSWAPEFFECT_COPY);
constexpr std::uint32_t our_D3DSWAPEFFECT_COPY_VSYNC = bits(platform::D3DSWAPEFFECT_COPY_VSYNC);
constexpr std::uint32_t our_D3DMULTISAMPLE_NONE = bits(platform::D3DMULTISAMPLE_NONE);
constexpr std::uint32_t our_D3DRS_ZENABLE = bits(platform::D3DRS_ZENABLE);
constexpr std::uint32_t our_D3DRS_FILLMODE = bits(platform::D3DRS_FILLMODE);
constexpr std::uint32_t our_D3DRS_SHADEMODE = bits(platform::D3DRS_SHADEMODE);
constexpr std::uint32_t our_D3DRS_LINEPATTERN = bits(platform::D3DRS_LINEPATTERN);
constexpr std::uint32_t our_D3DRS_ZWRITEENABLE = bits(platform::D3DRS_ZWRITEENABLE);
constexpr std::uint32_t our_D3DRS_ALPHATESTENABLE = bits(platform::D3DRS_ALPHATESTENABLE);
constexpr std::uint32_t our_D3DRS_LASTPIXEL = bits(platform::D3DRS_LASTPIXEL);
constexpr std::uint32_t our_D3DRS_SRCBLEND = bits(platform::D3DRS_SRCBLEND);
constexpr std::uint32_t our_D3DRS_DESTBLEND = bits(platform::D3DRS_DESTBLEND);
constexpr std::uint32_t our_D3DRS_CULLMODE = bits(platform::D3DRS_CULLMODE);
constexpr std::uint32_t our_D3DRS_ZFUNC = bits(platform::D3DRS_ZFUNC);
constexpr std::uint32_t our_D3DRS_ALPHAREF = bits(platform::D3DRS_ALPHAREF);
constexpr std::uint32_t our_D3DRS_ALPHAFUNC = bits(platform::D3DRS_ALPHAFUNC);
constexpr std::uint32_t our_D3DRS_DITHERENABLE = bits(platform::D3DRS_DITHERENABLE);
constexpr std::uint32_t our_D3DRS_ALPHABLENDENABLE = bits(platform::D3DRS_ALPHABLENDENABLE);
constexpr std::uint32_t our_D3DRS_FOGENABLE = bits(platform::D3DRS_FOGENABLE);
constexpr std::uint32_t our_D3DRS_SPECULARENABLE = bits(platform::D3DRS_SPECULARENABLE);
constexpr std::uint32_t our_D3DRS_ZVISIBLE = bits(platform::D3DRS_ZVISIBLE);
constexpr std::uint32_t our_D3DRS_FOGCOLOR = bits(platform::D3DRS_FOGCOLOR);
constexpr std::uint32_t our_D3DRS_FOGTABLEMODE = bits(platform::D3DRS_FOGTABLEMODE);
constexpr std::uint32_t our_D3DRS_FOGSTART = bits(platform::D3DRS_FOGSTART);
constexpr std::uint32_t our_D3DRS_FOGEND = bits(platform::D3DRS_FOGEND);
constexpr std::uint32_t our_D3DRS_FOGDENSITY = bits(platform::D3DRS_FOGDENSITY);
constexpr std::uint32_t our_D3DRS_EDGEANTIALIAS = bits(platform::D3DRS_EDGEANTIALIAS);
constexpr std::uint32_t our_D3DRS_ZBIAS = bits(platform::D3DRS_ZBIAS);
constexpr std::uint32_t our_D3DRS_RANGEFOGENABLE = bits(platform::D3DRS_RANGEFOGENABLE);
constexpr std::uint32_t our_D3DRS_STENCILENABLE = bits(platform::D3DRS_STENCILENABLE);
constexpr std::uint32_t our_D3DRS_TEXTUREFACTOR = bits(platform::D3DRS_TEXTUREFACTOR);
constexpr std::uint32_t our_D3DRS_WRAP0 = bits(platform::D3DRS_WRAP0);
constexpr std::uint32_t our_D3DRS_CLIPPING = bits(platform::D3DRS_CLIPPING);
constexpr std::uint32_t our_D3DRS_LIGHTING = bits(platform::D3DRS_LIGHTING);
constexpr std::uint32_t our_D3DRS_AMBIENT = bits(platform::D3DRS_AMBIENT);
constexpr std::uint32_t our_D3DRS_FOGVERTEXMODE = bits(platform::D3DRS_FOGVERTEXMODE);
constexpr std::uint32_t our_D3DRS_COLORVERTEX = bits(platform::D3DRS_COLORVERTEX);
constexpr std::uint32_t our_D3DRS_LOCALVIEWER = bits(platform::D3DRS_LOCALVIEWER);
constexpr std::uint32_t our_D3DRS_NORMALIZENORMALS = bits(platform::D3DRS_NORMALIZENORMALS);
constexpr std::uint32_t our_D3DRS_DIFFUSEMATERIALSOURCE = bits(platform::D3DRS_DIFFUSEMATERIALSOURCE);
constexpr std::uint32_t our_D3DRS_SPECULARMATERIALSOURCE = bits(platform::D3DRS_SPECULARMATERIALSOURCE);
constexpr std::uint32_t our_D3DRS_AMBIENTMATERIALSOURCE = bits(platform::D3DRS_AMBIENTMATERIALSOURCE);
constexpr std::uint32_t our_D3DRS_EMISSIVEMATERIALSOURCE = bits(platform::D3DRS_EMISSIVEMATERIALSOURCE);
constexpr std::uint32_t our_D3DRS_VERTEXBLEND = bits(platform::D3DRS_VERTEXBLEND);
constexpr std::uint32_t our_D3DRS_CLIPPLANEENABLE = bits(platform::D3DRS_CLIPPLANEENABLE);
constexpr std::uint32_t our_D3DRS_SOFTWAREVERTEXPROCESSING = bits(platform::D3DRS_SOFTWAREVERTEXPROCESSING);
constexpr std::uint32_t our_D3DRS_POINTSIZE = bits(platform::D3DRS_POINTSIZE);
constexpr std::uint32_t our_D3DRS_MULTISAMPLEANTIALIAS = bits(platform::D3DRS_MULTISAMPLEANTIALIAS);
constexpr std::uint32_t our_D3DRS_COLORWRITEENABLE = bits(platform::D3DRS_COLORWRITEENABLE);
constexpr std::uint32_t our_D3DRS_BLENDOP = bits(platform::D3DRS_BLENDOP);
constexpr std::uint32_t our_D3DTSS_COLOROP = bits(platform::D3DTSS_COLOROP);
constexpr std::uint32_t our_D3DTSS_COLORARG1 = bits(platform::D3DTSS_COLORARG1);
constexpr std::uint32_t our_D3DTSS_COLORARG2 = bits(platform::D3DTSS_COLORARG2);
constexpr std::uint32_t our_D3DTSS_ALPHAOP = bits(platform::D3DTSS_ALPHAOP);
constexpr std::uint32_t our_D3DTSS_ALPHAARG1 = bits(platform::D3DTSS_ALPHAARG1);
constexpr std::uint32_t our_D3DTSS_ALPHAARG2 = bits(platform::D3DTSS_ALPHAARG2);
constexpr std::uint32_t our_D3DTSS_TEXCOORDINDEX = bits(platform::D3DTSS_TEXCOORDINDEX);
constexpr std::uint32_t our_D3DTSS_ADDRESSU = bits(platform::D3DTSS_ADDRESSU);
constexpr std::uint32_t our_D3DTSS_ADDRESSV = bits(platform::D3DTSS_ADDRESSV);
constexpr std::uint32_t our_D3DTSS_BORDERCOLOR = bits(platform::D3DTSS_BORDERCOLOR);
constexpr std::uint32_t our_D3DTSS_MAGFILTER = bits(platform::D3DTSS_MAGFILTER);
constexpr std::uint32_t our_D3DTSS_MINFILTER = bits(platform::D3DTSS_MINFILTER);
constexpr std::uint32_t our_D3DTSS_MIPFILTER = bits(platform::D3DTSS_MIPFILTER);
constexpr std::uint32_t our_D3DTSS_MIPMAPLODBIAS = bits(platform::D3DTSS_MIPMAPLODBIAS);
constexpr std::uint32_t our_D3DTSS_MAXMIPLEVEL = bits(platform::D3DTSS_MAXMIPLEVEL);
constexpr std::uint32_t our_D3DTSS_MAXANISOTROPY = bits(platform::D3DTSS_MAXANISOTROPY);
constexpr std::uint32_t our_D3DTSS_TEXTURETRANSFORMFLAGS = bits(platform::D3DTSS_TEXTURETRANSFORMFLAGS);
constexpr std::uint32_t our_D3DTSS_ADDRESSW = bits(platform::D3DTSS_ADDRESSW);
constexpr std::uint32_t our_D3DTSS_COLORARG0 = bits(platform::D3DTSS_COLORARG0);
constexpr std::uint32_t our_D3DTSS_ALPHAARG0 = bits(platform::D3DTSS_ALPHAARG0);
constexpr std::uint32_t our_D3DTSS_RESULTARG = bits(platform::D3DTSS_RESULTARG);
constexpr std::uint32_t our_D3DTOP_DISABLE = bits(platform::D3DTOP_DISABLE);
constexpr std::uint32_t our_D3DTOP_SELECTARG1 = bits(platform::D3DTOP_SELECTARG1);
constexpr std::uint32_t our_D3DTOP_SELECTARG2 = bits(platform::D3DTOP_SELECTARG2);
constexpr std::uint32_t our_D3DTOP_MODULATE = bits(platform::D3DTOP_MODULATE);
constexpr std::uint32_t our_D3DTOP_MODULATE2X = bits(platform::D3DTOP_MODULATE2X);
constexpr std::uint32_t our_D3DTOP_MODULATE4X = bits(platform::D3DTOP_MODULATE4X);
constexpr std::uint32_t our_D3DTOP_ADD = bits(platform::D3DTOP_ADD);
constexpr std::uint32_t our_D3DTOP_ADDSIGNED = bits(platform::D3DTOP_ADDSIGNED);
constexpr std::uint32_t our_D3DTOP_ADDSIGNED2X = bits(platform::D3DTOP_ADDSIGNED2X);
constexpr std::uint32_t our_D3DTOP_SUBTRACT = bits(platform::D3DTOP_SUBTRACT);
constexpr std::uint32_t our_D3DTOP_ADDSMOOTH = bits(platform::D3DTOP_ADDSMOOTH);
constexpr std::uint32_t our_D3DTOP_BLENDDIFFUSEALPHA = bits(platform::D3DTOP_BLENDDIFFUSEALPHA);
constexpr std::uint32_t our_D3DTOP_BLENDTEXTUREALPHA = bits(platform::D3DTOP_BLENDTEXTUREALPHA);
constexpr std::uint32_t our_D3DTOP_BLENDFACTORALPHA = bits(platform::D3DTOP_BLENDFACTORALPHA);
constexpr std::uint32_t our_D3DTOP_BLENDTEXTUREALPHAPM = bits(platform::D3DTOP_BLENDTEXTUREALPHAPM);
constexpr std::uint32_t our_D3DTOP_BLENDCURRENTALPHA = bits(platform::D3DTOP_BLENDCURRENTALPHA);
constexpr std::uint32_t our_D3DTADDRESS_WRAP = bits(platform::D3DTADDRESS_WRAP);
constexpr std::uint32_t our_D3DTADDRESS_MIRROR = bits(platform::D3DTADDRESS_MIRROR);
constexpr std::uint32_t our_D3DTADDRESS_CLAMP = bits(platform::D3DTADDRESS_CLAMP);
constexpr std::uint32_t our_D3DTADDRESS_BORDER = bits(platform::D3DTADDRESS_BORDER);
constexpr std::uint32_t our_D3DTADDRESS_MIRRORONCE = bits(platform::D3DTADDRESS_MIRRORONCE);
constexpr std::uint32_t our_D3DTEXF_NONE = bits(platform::D3DTEXF_NONE);
constexpr std::uint32_t our_D3DTEXF_POINT = bits(platform::D3DTEXF_POINT);
constexpr std::uint32_t our_D3DTEXF_LINEAR = bits(platform::D3DTEXF_LINEAR);
constexpr std::uint32_t our_D3DTEXF_ANISOTROPIC = bits(platform::D3DTEXF_ANISOTROPIC);
constexpr std::uint32_t our_D3DTS_VIEW = bits(platform::D3DTS_VIEW);
constexpr std::uint32_t our_D3DTS_PROJECTION = bits(platform::D3DTS_PROJECTION);
constexpr std::uint32_t our_D3DTS_TEXTURE0 = bits(platform::D3DTS_TEXTURE0);
constexpr std::uint32_t our_D3DTS_WORLD = bits(platform::D3DTS_WORLD);
constexpr std::uint32_t our_D3DPT_POINTLIST = bits(platform::D3DPT_POINTLIST);
constexpr std::uint32_t our_D3DPT_LINELIST = bits(platform::D3DPT_LINELIST);
constexpr std::uint32_t our_D3DPT_LINESTRIP = bits(platform::D3DPT_LINESTRIP);
constexpr std::uint32_t our_D3DPT_TRIANGLELIST = bits(platform::D3DPT_TRIANGLELIST);
constexpr std::uint32_t our_D3DPT_TRIANGLESTRIP = bits(platform::D3DPT_TRIANGLESTRIP);
constexpr std::uint32_t our_D3DPT_TRIANGLEFAN = bits(platform::D3DPT_TRIANGLEFAN);
constexpr std::uint32_t our_D3DLIGHT_POINT = bits(platform::D3DLIGHT_POINT);
constexpr std::uint32_t our_D3DCMP_NEVER = bits(platform::D3DCMP_NEVER);
constexpr std::uint32_t our_D3DCMP_LESS = bits(platform::D3DCMP_LESS);
constexpr std::uint32_t our_D3DCMP_EQUAL = bits(platform::D3DCMP_EQUAL);
constexpr std::uint32_t our_D3DCMP_LESSEQUAL = bits(platform::D3DCMP_LESSEQUAL);
constexpr std::uint32_t our_D3DCMP_GREATER = bits(platform::D3DCMP_GREATER);
constexpr std::uint32_t our_D3DCMP_NOTEQUAL = bits(platform::D3DCMP_NOTEQUAL);
constexpr std::uint32_t our_D3DCMP_GREATEREQUAL = bits(platform::D3DCMP_GREATEREQUAL);
constexpr std::uint32_t our_D3DCMP_ALWAYS = bits(platform::D3DCMP_ALWAYS);
constexpr std::uint32_t our_D3DCULL_NONE = bits(platform::D3DCULL_NONE);
constexpr std::uint32_t our_D3DSHADE_FLAT = bits(platform::D3DSHADE_FLAT);
constexpr std::uint32_t our_D3DFILL_POINT = bits(platform::D3DFILL_POINT);
constexpr std::uint32_t our_D3DZB_FALSE = bits(platform::D3DZB_FALSE);
constexpr std::uint32_t our_D3DMCS_MATERIAL = bits(platform::D3DMCS_MATERIAL);
constexpr std::uint32_t our_D3DBLEND_ZERO = bits(platform::D3DBLEND_ZERO);
constexpr std::uint32_t our_D3DBLEND_ONE = bits(platform::D3DBLEND_ONE);
constexpr std::uint32_t our_D3DBLEND_SRCCOLOR = bits(platform::D3DBLEND_SRCCOLOR);
constexpr std::uint32_t our_D3DBLEND_INVSRCCOLOR = bits(platform::D3DBLEND_INVSRCCOLOR);
constexpr std::uint32_t our_D3DBLEND_SRCALPHA = bits(platform::D3DBLEND_SRCALPHA);
constexpr std::uint32_t our_D3DBLEND_INVSRCALPHA = bits(platform::D3DBLEND_INVSRCALPHA);
constexpr std::uint32_t our_D3DBLEND_DESTALPHA = bits(platform::D3DBLEND_DESTALPHA);
constexpr std::uint32_t our_D3DBLEND_INVDESTALPHA = bits(platform::D3DBLEND_INVDESTALPHA);
constexpr std::uint32_t our_D3DBLEND_DESTCOLOR = bits(platform::D3DBLEND_DESTCOLOR);
constexpr std::uint32_t our_D3DBLEND_INVDESTCOLOR = bits(platform::D3DBLEND_INVDESTCOLOR);
constexpr std::uint32_t our_D3DBLEND_SRCALPHASAT = bits(platform::D3DBLEND_SRCALPHASAT);
constexpr std::uint32_t our_D3DBLEND_BOTHSRCALPHA = bits(platform::D3DBLEND_BOTHSRCALPHA);
constexpr std::uint32_t our_D3DBLEND_BOTHINVSRCALPHA = bits(platform::D3DBLEND_BOTHINVSRCALPHA);
}  // namespace ours

}  // namespace

#include "platform/base/windows/win32.h"

#ifdef S_OK
static_assert(ours::our_S_OK == bits(S_OK));
#endif
#ifdef S_FALSE
static_assert(ours::our_S_FALSE == bits(S_FALSE));
#endif
#ifdef E_FAIL
static_assert(ours::our_E_FAIL == bits(E_FAIL));
#endif
#ifdef E_OUTOFMEMORY
static_assert(ours::our_E_OUTOFMEMORY == bits(E_OUTOFMEMORY));
#endif
#ifdef MAX_PATH
static_assert(ours::our_MAX_PATH == bits(MAX_PATH));
#endif
#ifdef WM_NULL
static_assert(ours::our_WM_NULL == bits(WM_NULL));
#endif
#ifdef WM_CREATE
static_assert(ours::our_WM_CREATE == bits(WM_CREATE));
#endif
#ifdef WM_DESTROY
static_assert(ours::our_WM_DESTROY == bits(WM_DESTROY));
#endif
#ifdef WM_MOVE
static_assert(ours::our_WM_MOVE == bits(WM_MOVE));
#endif
#ifdef WM_SIZE
static_assert(ours::our_WM_SIZE == bits(WM_SIZE));
#endif
#ifdef WM_ACTIVATE
static_assert(ours::our_WM_ACTIVATE == bits(WM_ACTIVATE));
#endif
#ifdef WM_SETFOCUS
static_assert(ours::our_WM_SETFOCUS == bits(WM_SETFOCUS));
#endif
#ifdef WM_KILLFOCUS
static_assert(ours::our_WM_KILLFOCUS == bits(WM_KILLFOCUS));
#endif
#ifdef WM_PAINT
static_assert(ours::our_WM_PAINT == bits(WM_PAINT));
#endif
#ifdef WM_CLOSE
static_assert(ours::our_WM_CLOSE == bits(WM_CLOSE));
#endif
#ifdef WM_QUIT
static_assert(ours::our_WM_QUIT == bits(WM_QUIT));
#endif
#ifdef WM_ERASEBKGND
static_assert(ours::our_WM_ERASEBKGND == bits(WM_ERASEBKGND));
#endif
#ifdef WM_SHOWWINDOW
static_assert(ours::our_WM_SHOWWINDOW == bits(WM_SHOWWINDOW));
#endif
#ifdef WM_ACTIVATEAPP
static_assert(ours::our_WM_ACTIVATEAPP == bits(WM_ACTIVATEAPP));
#endif
#ifdef WM_SETCURSOR
static_assert(ours::our_WM_SETCURSOR == bits(WM_SETCURSOR));
#endif
#ifdef WM_DRAWITEM
static_assert(ours::our_WM_DRAWITEM == bits(WM_DRAWITEM));
#endif
#ifdef WM_NOTIFY
static_assert(ours::our_WM_NOTIFY == bits(WM_NOTIFY));
#endif
#ifdef WM_KEYDOWN
static_assert(ours::our_WM_KEYDOWN == bits(WM_KEYDOWN));
#endif
#ifdef WM_KEYUP
static_assert(ours::our_WM_KEYUP == bits(WM_KEYUP));
#endif
#ifdef WM_CHAR
static_assert(ours::our_WM_CHAR == bits(WM_CHAR));
#endif
#ifdef WM_SYSKEYDOWN
static_assert(ours::our_WM_SYSKEYDOWN == bits(WM_SYSKEYDOWN));
#endif
#ifdef WM_SYSKEYUP
static_assert(ours::our_WM_SYSKEYUP == bits(WM_SYSKEYUP));
#endif
#ifdef WM_INITDIALOG
static_assert(ours::our_WM_INITDIALOG == bits(WM_INITDIALOG));
#endif
#ifdef WM_COMMAND
static_assert(ours::our_WM_COMMAND == bits(WM_COMMAND));
#endif
#ifdef WM_SYSCOMMAND
static_assert(ours::our_WM_SYSCOMMAND == bits(WM_SYSCOMMAND));
#endif
#ifdef WM_TIMER
static_assert(ours::our_WM_TIMER == bits(WM_TIMER));
#endif
#ifdef WM_MOUSEMOVE
static_assert(ours::our_WM_MOUSEMOVE == bits(WM_MOUSEMOVE));
#endif
#ifdef WM_LBUTTONDOWN
static_assert(ours::our_WM_LBUTTONDOWN == bits(WM_LBUTTONDOWN));
#endif
#ifdef WM_LBUTTONUP
static_assert(ours::our_WM_LBUTTONUP == bits(WM_LBUTTONUP));
#endif
#ifdef WM_RBUTTONDOWN
static_assert(ours::our_WM_RBUTTONDOWN == bits(WM_RBUTTONDOWN));
#endif
#ifdef WM_RBUTTONUP
static_assert(ours::our_WM_RBUTTONUP == bits(WM_RBUTTONUP));
#endif
#ifdef WM_MBUTTONDOWN
static_assert(ours::our_WM_MBUTTONDOWN == bits(WM_MBUTTONDOWN));
#endif
#ifdef WM_MBUTTONUP
static_assert(ours::our_WM_MBUTTONUP == bits(WM_MBUTTONUP));
#endif
#ifdef WM_MOUSEWHEEL
static_assert(ours::our_WM_MOUSEWHEEL == bits(WM_MOUSEWHEEL));
#endif
#ifdef WM_POWERBROADCAST
static_assert(ours::our_WM_POWERBROADCAST == bits(WM_POWERBROADCAST));
#endif
#ifdef WM_EXITSIZEMOVE
static_assert(ours::our_WM_EXITSIZEMOVE == bits(WM_EXITSIZEMOVE));
#endif
#ifdef WM_USER
static_assert(ours::our_WM_USER == bits(WM_USER));
#endif
#ifdef SIZE_RESTORED
static_assert(ours::our_SIZE_RESTORED == bits(SIZE_RESTORED));
#endif
#ifdef SIZE_MINIMIZED
static_assert(ours::our_SIZE_MINIMIZED == bits(SIZE_MINIMIZED));
#endif
#ifdef SIZE_MAXIMIZED
static_assert(ours::our_SIZE_MAXIMIZED == bits(SIZE_MAXIMIZED));
#endif
#ifdef SC_SIZE
static_assert(ours::our_SC_SIZE == bits(SC_SIZE));
#endif
#ifdef SC_MOVE
static_assert(ours::our_SC_MOVE == bits(SC_MOVE));
#endif
#ifdef SC_MINIMIZE
static_assert(ours::our_SC_MINIMIZE == bits(SC_MINIMIZE));
#endif
#ifdef SC_MAXIMIZE
static_assert(ours::our_SC_MAXIMIZE == bits(SC_MAXIMIZE));
#endif
#ifdef SC_NEXTWINDOW
static_assert(ours::our_SC_NEXTWINDOW == bits(SC_NEXTWINDOW));
#endif
#ifdef SC_PREVWINDOW
static_assert(ours::our_SC_PREVWINDOW == bits(SC_PREVWINDOW));
#endif
#ifdef SC_CLOSE
static_assert(ours::our_SC_CLOSE == bits(SC_CLOSE));
#endif
#ifdef SC_SCREENSAVE
static_assert(ours::our_SC_SCREENSAVE == bits(SC_SCREENSAVE));
#endif
#ifdef SC_MONITORPOWER
static_assert(ours::our_SC_MONITORPOWER == bits(SC_MONITORPOWER));
#endif
#ifdef PBT_APMQUERYSUSPEND
static_assert(ours::our_PBT_APMQUERYSUSPEND == bits(PBT_APMQUERYSUSPEND));
#endif
#ifdef PBT_APMSUSPEND
static_assert(ours::our_PBT_APMSUSPEND == bits(PBT_APMSUSPEND));
#endif
#ifdef PBT_APMRESUMESUSPEND
static_assert(ours::our_PBT_APMRESUMESUSPEND == bits(PBT_APMRESUMESUSPEND));
#endif
#ifdef MK_LBUTTON
static_assert(ours::our_MK_LBUTTON == bits(MK_LBUTTON));
#endif
#ifdef MK_RBUTTON
static_assert(ours::our_MK_RBUTTON == bits(MK_RBUTTON));
#endif
#ifdef MK_SHIFT
static_assert(ours::our_MK_SHIFT == bits(MK_SHIFT));
#endif
#ifdef MK_CONTROL
static_assert(ours::our_MK_CONTROL == bits(MK_CONTROL));
#endif
#ifdef MK_MBUTTON
static_assert(ours::our_MK_MBUTTON == bits(MK_MBUTTON));
#endif
#ifdef VK_BACK
static_assert(ours::our_VK_BACK == bits(VK_BACK));
#endif
#ifdef VK_TAB
static_assert(ours::our_VK_TAB == bits(VK_TAB));
#endif
#ifdef VK_RETURN
static_assert(ours::our_VK_RETURN == bits(VK_RETURN));
#endif
#ifdef VK_SHIFT
static_assert(ours::our_VK_SHIFT == bits(VK_SHIFT));
#endif
#ifdef VK_CONTROL
static_assert(ours::our_VK_CONTROL == bits(VK_CONTROL));
#endif
#ifdef VK_MENU
static_assert(ours::our_VK_MENU == bits(VK_MENU));
#endif
#ifdef VK_PAUSE
static_assert(ours::our_VK_PAUSE == bits(VK_PAUSE));
#endif
#ifdef VK_CAPITAL
static_assert(ours::our_VK_CAPITAL == bits(VK_CAPITAL));
#endif
#ifdef VK_ESCAPE
static_assert(ours::our_VK_ESCAPE == bits(VK_ESCAPE));
#endif
#ifdef VK_SPACE
static_assert(ours::our_VK_SPACE == bits(VK_SPACE));
#endif
#ifdef VK_PRIOR
static_assert(ours::our_VK_PRIOR == bits(VK_PRIOR));
#endif
#ifdef VK_NEXT
static_assert(ours::our_VK_NEXT == bits(VK_NEXT));
#endif
#ifdef VK_END
static_assert(ours::our_VK_END == bits(VK_END));
#endif
#ifdef VK_HOME
static_assert(ours::our_VK_HOME == bits(VK_HOME));
#endif
#ifdef VK_LEFT
static_assert(ours::our_VK_LEFT == bits(VK_LEFT));
#endif
#ifdef VK_UP
static_assert(ours::our_VK_UP == bits(VK_UP));
#endif
#ifdef VK_RIGHT
static_assert(ours::our_VK_RIGHT == bits(VK_RIGHT));
#endif
#ifdef VK_DOWN
static_assert(ours::our_VK_DOWN == bits(VK_DOWN));
#endif
#ifdef VK_INSERT
static_assert(ours::our_VK_INSERT == bits(VK_INSERT));
#endif
#ifdef VK_DELETE
static_assert(ours::our_VK_DELETE == bits(VK_DELETE));
#endif
#ifdef VK_NUMPAD0
static_assert(ours::our_VK_NUMPAD0 == bits(VK_NUMPAD0));
#endif
#ifdef VK_F1
static_assert(ours::our_VK_F1 == bits(VK_F1));
#endif
#ifdef WS_OVERLAPPED
static_assert(ours::our_WS_OVERLAPPED == bits(WS_OVERLAPPED));
#endif
#ifdef WS_POPUP
static_assert(ours::our_WS_POPUP == bits(WS_POPUP));
#endif
#ifdef WS_CHILD
static_assert(ours::our_WS_CHILD == bits(WS_CHILD));
#endif
#ifdef WS_MINIMIZE
static_assert(ours::our_WS_MINIMIZE == bits(WS_MINIMIZE));
#endif
#ifdef WS_VISIBLE
static_assert(ours::our_WS_VISIBLE == bits(WS_VISIBLE));
#endif
#ifdef WS_DISABLED
static_assert(ours::our_WS_DISABLED == bits(WS_DISABLED));
#endif
#ifdef WS_CLIPSIBLINGS
static_assert(ours::our_WS_CLIPSIBLINGS == bits(WS_CLIPSIBLINGS));
#endif
#ifdef WS_CLIPCHILDREN
static_assert(ours::our_WS_CLIPCHILDREN == bits(WS_CLIPCHILDREN));
#endif
#ifdef WS_MAXIMIZE
static_assert(ours::our_WS_MAXIMIZE == bits(WS_MAXIMIZE));
#endif
#ifdef WS_CAPTION
static_assert(ours::our_WS_CAPTION == bits(WS_CAPTION));
#endif
#ifdef WS_BORDER
static_assert(ours::our_WS_BORDER == bits(WS_BORDER));
#endif
#ifdef WS_SYSMENU
static_assert(ours::our_WS_SYSMENU == bits(WS_SYSMENU));
#endif
#ifdef WS_THICKFRAME
static_assert(ours::our_WS_THICKFRAME == bits(WS_THICKFRAME));
#endif
#ifdef WS_MINIMIZEBOX
static_assert(ours::our_WS_MINIMIZEBOX == bits(WS_MINIMIZEBOX));
#endif
#ifdef WS_MAXIMIZEBOX
static_assert(ours::our_WS_MAXIMIZEBOX == bits(WS_MAXIMIZEBOX));
#endif
#ifdef WS_OVERLAPPEDWINDOW
static_assert(ours::our_WS_OVERLAPPEDWINDOW == bits(WS_OVERLAPPEDWINDOW));
#endif
#ifdef WS_EX_TOPMOST
static_assert(ours::our_WS_EX_TOPMOST == bits(WS_EX_TOPMOST));
#endif
#ifdef WS_EX_TOOLWINDOW
static_assert(ours::our_WS_EX_TOOLWINDOW == bits(WS_EX_TOOLWINDOW));
#endif
#ifdef CW_USEDEFAULT
static_assert(ours::our_CW_USEDEFAULT == bits(CW_USEDEFAULT));
#endif
#ifdef CS_VREDRAW
static_assert(ours::our_CS_VREDRAW == bits(CS_VREDRAW));
#endif
#ifdef CS_HREDRAW
static_assert(ours::our_CS_HREDRAW == bits(CS_HREDRAW));
#endif
#ifdef CS_DBLCLKS
static_assert(ours::our_CS_DBLCLKS == bits(CS_DBLCLKS));
#endif
#ifdef SW_HIDE
static_assert(ours::our_SW_HIDE == bits(SW_HIDE));
#endif
#ifdef SW_SHOWNORMAL
static_assert(ours::our_SW_SHOWNORMAL == bits(SW_SHOWNORMAL));
#endif
#ifdef SW_SHOWMINIMIZED
static_assert(ours::our_SW_SHOWMINIMIZED == bits(SW_SHOWMINIMIZED));
#endif
#ifdef SW_SHOWMAXIMIZED
static_assert(ours::our_SW_SHOWMAXIMIZED == bits(SW_SHOWMAXIMIZED));
#endif
#ifdef SW_MAXIMIZE
static_assert(ours::our_SW_MAXIMIZE == bits(SW_MAXIMIZE));
#endif
#ifdef SW_SHOWNOACTIVATE
static_assert(ours::our_SW_SHOWNOACTIVATE == bits(SW_SHOWNOACTIVATE));
#endif
#ifdef SW_SHOW
static_assert(ours::our_SW_SHOW == bits(SW_SHOW));
#endif
#ifdef SW_MINIMIZE
static_assert(ours::our_SW_MINIMIZE == bits(SW_MINIMIZE));
#endif
#ifdef SW_SHOWNA
static_assert(ours::our_SW_SHOWNA == bits(SW_SHOWNA));
#endif
#ifdef SW_RESTORE
static_assert(ours::our_SW_RESTORE == bits(SW_RESTORE));
#endif
#ifdef SWP_NOSIZE
static_assert(ours::our_SWP_NOSIZE == bits(SWP_NOSIZE));
#endif
#ifdef SWP_NOMOVE
static_assert(ours::our_SWP_NOMOVE == bits(SWP_NOMOVE));
#endif
#ifdef SWP_NOZORDER
static_assert(ours::our_SWP_NOZORDER == bits(SWP_NOZORDER));
#endif
#ifdef SWP_NOREDRAW
static_assert(ours::our_SWP_NOREDRAW == bits(SWP_NOREDRAW));
#endif
#ifdef SWP_NOACTIVATE
static_assert(ours::our_SWP_NOACTIVATE == bits(SWP_NOACTIVATE));
#endif
#ifdef SWP_FRAMECHANGED
static_assert(ours::our_SWP_FRAMECHANGED == bits(SWP_FRAMECHANGED));
#endif
#ifdef SWP_SHOWWINDOW
static_assert(ours::our_SWP_SHOWWINDOW == bits(SWP_SHOWWINDOW));
#endif
#ifdef SWP_HIDEWINDOW
static_assert(ours::our_SWP_HIDEWINDOW == bits(SWP_HIDEWINDOW));
#endif
#ifdef PM_NOREMOVE
static_assert(ours::our_PM_NOREMOVE == bits(PM_NOREMOVE));
#endif
#ifdef PM_REMOVE
static_assert(ours::our_PM_REMOVE == bits(PM_REMOVE));
#endif
#ifdef WHITE_BRUSH
static_assert(ours::our_WHITE_BRUSH == bits(WHITE_BRUSH));
#endif
#ifdef LTGRAY_BRUSH
static_assert(ours::our_LTGRAY_BRUSH == bits(LTGRAY_BRUSH));
#endif
#ifdef GRAY_BRUSH
static_assert(ours::our_GRAY_BRUSH == bits(GRAY_BRUSH));
#endif
#ifdef DKGRAY_BRUSH
static_assert(ours::our_DKGRAY_BRUSH == bits(DKGRAY_BRUSH));
#endif
#ifdef BLACK_BRUSH
static_assert(ours::our_BLACK_BRUSH == bits(BLACK_BRUSH));
#endif
#ifdef NULL_BRUSH
static_assert(ours::our_NULL_BRUSH == bits(NULL_BRUSH));
#endif
#ifdef FW_NORMAL
static_assert(ours::our_FW_NORMAL == bits(FW_NORMAL));
#endif
#ifdef FW_BOLD
static_assert(ours::our_FW_BOLD == bits(FW_BOLD));
#endif
#ifdef DEFAULT_CHARSET
static_assert(ours::our_DEFAULT_CHARSET == bits(DEFAULT_CHARSET));
#endif
#ifdef OUT_DEFAULT_PRECIS
static_assert(ours::our_OUT_DEFAULT_PRECIS == bits(OUT_DEFAULT_PRECIS));
#endif
#ifdef CLIP_DEFAULT_PRECIS
static_assert(ours::our_CLIP_DEFAULT_PRECIS == bits(CLIP_DEFAULT_PRECIS));
#endif
#ifdef ANTIALIASED_QUALITY
static_assert(ours::our_ANTIALIASED_QUALITY == bits(ANTIALIASED_QUALITY));
#endif
#ifdef VARIABLE_PITCH
static_assert(ours::our_VARIABLE_PITCH == bits(VARIABLE_PITCH));
#endif
#ifdef COLOR_BACKGROUND
static_assert(ours::our_COLOR_BACKGROUND == bits(COLOR_BACKGROUND));
#endif
#ifdef COLOR_WINDOW
static_assert(ours::our_COLOR_WINDOW == bits(COLOR_WINDOW));
#endif
#ifdef COLOR_WINDOWTEXT
static_assert(ours::our_COLOR_WINDOWTEXT == bits(COLOR_WINDOWTEXT));
#endif
#ifdef COLOR_BTNFACE
static_assert(ours::our_COLOR_BTNFACE == bits(COLOR_BTNFACE));
#endif
#ifdef SM_CXSCREEN
static_assert(ours::our_SM_CXSCREEN == bits(SM_CXSCREEN));
#endif
#ifdef SM_CYSCREEN
static_assert(ours::our_SM_CYSCREEN == bits(SM_CYSCREEN));
#endif
#ifdef SM_XVIRTUALSCREEN
static_assert(ours::our_SM_XVIRTUALSCREEN == bits(SM_XVIRTUALSCREEN));
#endif
#ifdef SM_YVIRTUALSCREEN
static_assert(ours::our_SM_YVIRTUALSCREEN == bits(SM_YVIRTUALSCREEN));
#endif
#ifdef SM_CXVIRTUALSCREEN
static_assert(ours::our_SM_CXVIRTUALSCREEN == bits(SM_CXVIRTUALSCREEN));
#endif
#ifdef SM_CYVIRTUALSCREEN
static_assert(ours::our_SM_CYVIRTUALSCREEN == bits(SM_CYVIRTUALSCREEN));
#endif
#ifdef SM_CMONITORS
static_assert(ours::our_SM_CMONITORS == bits(SM_CMONITORS));
#endif
#ifdef SM_SAMEDISPLAYFORMAT
static_assert(ours::our_SM_SAMEDISPLAYFORMAT == bits(SM_SAMEDISPLAYFORMAT));
#endif
#ifdef SPI_GETWORKAREA
static_assert(ours::our_SPI_GETWORKAREA == bits(SPI_GETWORKAREA));
#endif
#ifdef SPI_SCREENSAVERRUNNING
static_assert(ours::our_SPI_SCREENSAVERRUNNING == bits(SPI_SCREENSAVERRUNNING));
#endif
#ifdef MB_OK
static_assert(ours::our_MB_OK == bits(MB_OK));
#endif
#ifdef MB_OKCANCEL
static_assert(ours::our_MB_OKCANCEL == bits(MB_OKCANCEL));
#endif
#ifdef MB_YESNOCANCEL
static_assert(ours::our_MB_YESNOCANCEL == bits(MB_YESNOCANCEL));
#endif
#ifdef MB_YESNO
static_assert(ours::our_MB_YESNO == bits(MB_YESNO));
#endif
#ifdef MB_ICONERROR
static_assert(ours::our_MB_ICONERROR == bits(MB_ICONERROR));
#endif
#ifdef MB_ICONHAND
static_assert(ours::our_MB_ICONHAND == bits(MB_ICONHAND));
#endif
#ifdef MB_ICONSTOP
static_assert(ours::our_MB_ICONSTOP == bits(MB_ICONSTOP));
#endif
#ifdef MB_ICONQUESTION
static_assert(ours::our_MB_ICONQUESTION == bits(MB_ICONQUESTION));
#endif
#ifdef MB_ICONEXCLAMATION
static_assert(ours::our_MB_ICONEXCLAMATION == bits(MB_ICONEXCLAMATION));
#endif
#ifdef MB_ICONWARNING
static_assert(ours::our_MB_ICONWARNING == bits(MB_ICONWARNING));
#endif
#ifdef MB_ICONINFORMATION
static_assert(ours::our_MB_ICONINFORMATION == bits(MB_ICONINFORMATION));
#endif
#ifdef MB_ICONASTERISK
static_assert(ours::our_MB_ICONASTERISK == bits(MB_ICONASTERISK));
#endif
#ifdef MB_TOPMOST
static_assert(ours::our_MB_TOPMOST == bits(MB_TOPMOST));
#endif
#ifdef IDOK
static_assert(ours::our_IDOK == bits(IDOK));
#endif
#ifdef IDCANCEL
static_assert(ours::our_IDCANCEL == bits(IDCANCEL));
#endif
#ifdef IDYES
static_assert(ours::our_IDYES == bits(IDYES));
#endif
#ifdef IDNO
static_assert(ours::our_IDNO == bits(IDNO));
#endif
#ifdef MONITOR_DEFAULTTONULL
static_assert(ours::our_MONITOR_DEFAULTTONULL == bits(MONITOR_DEFAULTTONULL));
#endif
#ifdef MONITOR_DEFAULTTOPRIMARY
static_assert(ours::our_MONITOR_DEFAULTTOPRIMARY == bits(MONITOR_DEFAULTTOPRIMARY));
#endif
#ifdef MONITOR_DEFAULTTONEAREST
static_assert(ours::our_MONITOR_DEFAULTTONEAREST == bits(MONITOR_DEFAULTTONEAREST));
#endif
#ifdef MONITORINFOF_PRIMARY
static_assert(ours::our_MONITORINFOF_PRIMARY == bits(MONITORINFOF_PRIMARY));
#endif
#ifdef CCHDEVICENAME
static_assert(ours::our_CCHDEVICENAME == bits(CCHDEVICENAME));
#endif
#ifdef DISPLAY_DEVICE_ATTACHED_TO_DESKTOP
static_assert(ours::our_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP == bits(DISPLAY_DEVICE_ATTACHED_TO_DESKTOP));
#endif
#ifdef DISPLAY_DEVICE_MULTI_DRIVER
static_assert(ours::our_DISPLAY_DEVICE_MULTI_DRIVER == bits(DISPLAY_DEVICE_MULTI_DRIVER));
#endif
#ifdef DISPLAY_DEVICE_PRIMARY_DEVICE
static_assert(ours::our_DISPLAY_DEVICE_PRIMARY_DEVICE == bits(DISPLAY_DEVICE_PRIMARY_DEVICE));
#endif
#ifdef DISPLAY_DEVICE_MIRRORING_DRIVER
static_assert(ours::our_DISPLAY_DEVICE_MIRRORING_DRIVER == bits(DISPLAY_DEVICE_MIRRORING_DRIVER));
#endif
#ifdef ENUM_CURRENT_SETTINGS
static_assert(ours::our_ENUM_CURRENT_SETTINGS == bits(ENUM_CURRENT_SETTINGS));
#endif
#ifdef ENUM_REGISTRY_SETTINGS
static_assert(ours::our_ENUM_REGISTRY_SETTINGS == bits(ENUM_REGISTRY_SETTINGS));
#endif
#ifdef D3D_SDK_VERSION
static_assert(ours::our_D3D_SDK_VERSION == bits(D3D_SDK_VERSION));
#endif
#ifdef D3DADAPTER_DEFAULT
static_assert(ours::our_D3DADAPTER_DEFAULT == bits(D3DADAPTER_DEFAULT));
#endif
#ifdef D3DENUM_NO_WHQL_LEVEL
static_assert(ours::our_D3DENUM_NO_WHQL_LEVEL == bits(D3DENUM_NO_WHQL_LEVEL));
#endif
#ifdef D3D_OK
static_assert(ours::our_D3D_OK == bits(D3D_OK));
#endif
#ifdef E_NOTIMPL
static_assert(ours::our_E_NOTIMPL == bits(E_NOTIMPL));
#endif
#ifdef D3DERR_WRONGTEXTUREFORMAT
static_assert(ours::our_D3DERR_WRONGTEXTUREFORMAT == bits(D3DERR_WRONGTEXTUREFORMAT));
#endif
#ifdef D3DERR_UNSUPPORTEDCOLOROPERATION
static_assert(ours::our_D3DERR_UNSUPPORTEDCOLOROPERATION == bits(D3DERR_UNSUPPORTEDCOLOROPERATION));
#endif
#ifdef D3DERR_UNSUPPORTEDCOLORARG
static_assert(ours::our_D3DERR_UNSUPPORTEDCOLORARG == bits(D3DERR_UNSUPPORTEDCOLORARG));
#endif
#ifdef D3DERR_UNSUPPORTEDALPHAOPERATION
static_assert(ours::our_D3DERR_UNSUPPORTEDALPHAOPERATION == bits(D3DERR_UNSUPPORTEDALPHAOPERATION));
#endif
#ifdef D3DERR_UNSUPPORTEDALPHAARG
static_assert(ours::our_D3DERR_UNSUPPORTEDALPHAARG == bits(D3DERR_UNSUPPORTEDALPHAARG));
#endif
#ifdef D3DERR_TOOMANYOPERATIONS
static_assert(ours::our_D3DERR_TOOMANYOPERATIONS == bits(D3DERR_TOOMANYOPERATIONS));
#endif
#ifdef D3DERR_CONFLICTINGTEXTUREFILTER
static_assert(ours::our_D3DERR_CONFLICTINGTEXTUREFILTER == bits(D3DERR_CONFLICTINGTEXTUREFILTER));
#endif
#ifdef D3DERR_DRIVERINTERNALERROR
static_assert(ours::our_D3DERR_DRIVERINTERNALERROR == bits(D3DERR_DRIVERINTERNALERROR));
#endif
#ifdef D3DERR_NOTFOUND
static_assert(ours::our_D3DERR_NOTFOUND == bits(D3DERR_NOTFOUND));
#endif
#ifdef D3DERR_MOREDATA
static_assert(ours::our_D3DERR_MOREDATA == bits(D3DERR_MOREDATA));
#endif
#ifdef D3DERR_DEVICELOST
static_assert(ours::our_D3DERR_DEVICELOST == bits(D3DERR_DEVICELOST));
#endif
#ifdef D3DERR_DEVICENOTRESET
static_assert(ours::our_D3DERR_DEVICENOTRESET == bits(D3DERR_DEVICENOTRESET));
#endif
#ifdef D3DERR_NOTAVAILABLE
static_assert(ours::our_D3DERR_NOTAVAILABLE == bits(D3DERR_NOTAVAILABLE));
#endif
#ifdef D3DERR_INVALIDDEVICE
static_assert(ours::our_D3DERR_INVALIDDEVICE == bits(D3DERR_INVALIDDEVICE));
#endif
#ifdef D3DERR_INVALIDCALL
static_assert(ours::our_D3DERR_INVALIDCALL == bits(D3DERR_INVALIDCALL));
#endif
#ifdef D3DERR_DRIVERINVALIDCALL
static_assert(ours::our_D3DERR_DRIVERINVALIDCALL == bits(D3DERR_DRIVERINVALIDCALL));
#endif
#ifdef D3DERR_OUTOFVIDEOMEMORY
static_assert(ours::our_D3DERR_OUTOFVIDEOMEMORY == bits(D3DERR_OUTOFVIDEOMEMORY));
#endif
#ifdef D3DTA_SELECTMASK
static_assert(ours::our_D3DTA_SELECTMASK == bits(D3DTA_SELECTMASK));
#endif
#ifdef D3DTA_DIFFUSE
static_assert(ours::our_D3DTA_DIFFUSE == bits(D3DTA_DIFFUSE));
#endif
#ifdef D3DTA_CURRENT
static_assert(ours::our_D3DTA_CURRENT == bits(D3DTA_CURRENT));
#endif
#ifdef D3DTA_TEXTURE
static_assert(ours::our_D3DTA_TEXTURE == bits(D3DTA_TEXTURE));
#endif
#ifdef D3DTA_TFACTOR
static_assert(ours::our_D3DTA_TFACTOR == bits(D3DTA_TFACTOR));
#endif
#ifdef D3DTA_SPECULAR
static_assert(ours::our_D3DTA_SPECULAR == bits(D3DTA_SPECULAR));
#endif
#ifdef D3DTA_TEMP
static_assert(ours::our_D3DTA_TEMP == bits(D3DTA_TEMP));
#endif
#ifdef D3DTA_COMPLEMENT
static_assert(ours::our_D3DTA_COMPLEMENT == bits(D3DTA_COMPLEMENT));
#endif
#ifdef D3DTA_ALPHAREPLICATE
static_assert(ours::our_D3DTA_ALPHAREPLICATE == bits(D3DTA_ALPHAREPLICATE));
#endif
#ifdef D3DCREATE_FPU_PRESERVE
static_assert(ours::our_D3DCREATE_FPU_PRESERVE == bits(D3DCREATE_FPU_PRESERVE));
#endif
#ifdef D3DCREATE_MULTITHREADED
static_assert(ours::our_D3DCREATE_MULTITHREADED == bits(D3DCREATE_MULTITHREADED));
#endif
#ifdef D3DCREATE_PUREDEVICE
static_assert(ours::our_D3DCREATE_PUREDEVICE == bits(D3DCREATE_PUREDEVICE));
#endif
#ifdef D3DCREATE_SOFTWARE_VERTEXPROCESSING
static_assert(ours::our_D3DCREATE_SOFTWARE_VERTEXPROCESSING == bits(D3DCREATE_SOFTWARE_VERTEXPROCESSING));
#endif
#ifdef D3DCREATE_HARDWARE_VERTEXPROCESSING
static_assert(ours::our_D3DCREATE_HARDWARE_VERTEXPROCESSING == bits(D3DCREATE_HARDWARE_VERTEXPROCESSING));
#endif
#ifdef D3DCREATE_MIXED_VERTEXPROCESSING
static_assert(ours::our_D3DCREATE_MIXED_VERTEXPROCESSING == bits(D3DCREATE_MIXED_VERTEXPROCESSING));
#endif
#ifdef D3DPRESENT_RATE_DEFAULT
static_assert(ours::our_D3DPRESENT_RATE_DEFAULT == bits(D3DPRESENT_RATE_DEFAULT));
#endif
#ifdef D3DPRESENT_INTERVAL_DEFAULT
static_assert(ours::our_D3DPRESENT_INTERVAL_DEFAULT == bits(D3DPRESENT_INTERVAL_DEFAULT));
#endif
#ifdef D3DPRESENT_INTERVAL_ONE
static_assert(ours::our_D3DPRESENT_INTERVAL_ONE == bits(D3DPRESENT_INTERVAL_ONE));
#endif
#ifdef D3DPRESENT_INTERVAL_TWO
static_assert(ours::our_D3DPRESENT_INTERVAL_TWO == bits(D3DPRESENT_INTERVAL_TWO));
#endif
#ifdef D3DPRESENT_INTERVAL_IMMEDIATE
static_assert(ours::our_D3DPRESENT_INTERVAL_IMMEDIATE == bits(D3DPRESENT_INTERVAL_IMMEDIATE));
#endif
#ifdef D3DPRESENTFLAG_LOCKABLE_BACKBUFFER
static_assert(ours::our_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER == bits(D3DPRESENTFLAG_LOCKABLE_BACKBUFFER));
#endif
#ifdef D3DCLEAR_TARGET
static_assert(ours::our_D3DCLEAR_TARGET == bits(D3DCLEAR_TARGET));
#endif
#ifdef D3DCLEAR_ZBUFFER
static_assert(ours::our_D3DCLEAR_ZBUFFER == bits(D3DCLEAR_ZBUFFER));
#endif
#ifdef D3DCLEAR_STENCIL
static_assert(ours::our_D3DCLEAR_STENCIL == bits(D3DCLEAR_STENCIL));
#endif
#ifdef D3DLOCK_DISCARD
static_assert(ours::our_D3DLOCK_DISCARD == bits(D3DLOCK_DISCARD));
#endif
#ifdef D3DLOCK_NOOVERWRITE
static_assert(ours::our_D3DLOCK_NOOVERWRITE == bits(D3DLOCK_NOOVERWRITE));
#endif
#ifdef D3DLOCK_NOSYSLOCK
static_assert(ours::our_D3DLOCK_NOSYSLOCK == bits(D3DLOCK_NOSYSLOCK));
#endif
#ifdef D3DLOCK_READONLY
static_assert(ours::our_D3DLOCK_READONLY == bits(D3DLOCK_READONLY));
#endif
#ifdef D3DUSAGE_RENDERTARGET
static_assert(ours::our_D3DUSAGE_RENDERTARGET == bits(D3DUSAGE_RENDERTARGET));
#endif
#ifdef D3DUSAGE_DEPTHSTENCIL
static_assert(ours::our_D3DUSAGE_DEPTHSTENCIL == bits(D3DUSAGE_DEPTHSTENCIL));
#endif
#ifdef D3DUSAGE_DYNAMIC
static_assert(ours::our_D3DUSAGE_DYNAMIC == bits(D3DUSAGE_DYNAMIC));
#endif
#ifdef D3DFVF_XYZ
static_assert(ours::our_D3DFVF_XYZ == bits(D3DFVF_XYZ));
#endif
#ifdef D3DFVF_XYZRHW
static_assert(ours::our_D3DFVF_XYZRHW == bits(D3DFVF_XYZRHW));
#endif
#ifdef D3DFVF_POSITION_MASK
static_assert(ours::our_D3DFVF_POSITION_MASK == bits(D3DFVF_POSITION_MASK));
#endif
#ifdef D3DFVF_NORMAL
static_assert(ours::our_D3DFVF_NORMAL == bits(D3DFVF_NORMAL));
#endif
#ifdef D3DFVF_PSIZE
static_assert(ours::our_D3DFVF_PSIZE == bits(D3DFVF_PSIZE));
#endif
#ifdef D3DFVF_DIFFUSE
static_assert(ours::our_D3DFVF_DIFFUSE == bits(D3DFVF_DIFFUSE));
#endif
#ifdef D3DFVF_SPECULAR
static_assert(ours::our_D3DFVF_SPECULAR == bits(D3DFVF_SPECULAR));
#endif
#ifdef D3DFVF_TEXCOUNT_MASK
static_assert(ours::our_D3DFVF_TEXCOUNT_MASK == bits(D3DFVF_TEXCOUNT_MASK));
#endif
#ifdef D3DFVF_TEXCOUNT_SHIFT
static_assert(ours::our_D3DFVF_TEXCOUNT_SHIFT == bits(D3DFVF_TEXCOUNT_SHIFT));
#endif
#ifdef D3DFVF_TEX0
static_assert(ours::our_D3DFVF_TEX0 == bits(D3DFVF_TEX0));
#endif
#ifdef D3DFVF_TEX1
static_assert(ours::our_D3DFVF_TEX1 == bits(D3DFVF_TEX1));
#endif
#ifdef D3DFVF_TEX2
static_assert(ours::our_D3DFVF_TEX2 == bits(D3DFVF_TEX2));
#endif
#ifdef D3DCAPS_READ_SCANLINE
static_assert(ours::our_D3DCAPS_READ_SCANLINE == bits(D3DCAPS_READ_SCANLINE));
#endif
#ifdef D3DCAPS2_NO2DDURING3DSCENE
static_assert(ours::our_D3DCAPS2_NO2DDURING3DSCENE == bits(D3DCAPS2_NO2DDURING3DSCENE));
#endif
#ifdef D3DCAPS2_FULLSCREENGAMMA
static_assert(ours::our_D3DCAPS2_FULLSCREENGAMMA == bits(D3DCAPS2_FULLSCREENGAMMA));
#endif
#ifdef D3DCAPS2_CANRENDERWINDOWED
static_assert(ours::our_D3DCAPS2_CANRENDERWINDOWED == bits(D3DCAPS2_CANRENDERWINDOWED));
#endif
#ifdef D3DCAPS2_CANCALIBRATEGAMMA
static_assert(ours::our_D3DCAPS2_CANCALIBRATEGAMMA == bits(D3DCAPS2_CANCALIBRATEGAMMA));
#endif
#ifdef D3DCAPS2_DYNAMICTEXTURES
static_assert(ours::our_D3DCAPS2_DYNAMICTEXTURES == bits(D3DCAPS2_DYNAMICTEXTURES));
#endif
#ifdef D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD
static_assert(ours::our_D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD == bits(D3DCAPS3_ALPHA_FULLSCREEN_FLIP_OR_DISCARD));
#endif
#ifdef D3DDEVCAPS_EXECUTESYSTEMMEMORY
static_assert(ours::our_D3DDEVCAPS_EXECUTESYSTEMMEMORY == bits(D3DDEVCAPS_EXECUTESYSTEMMEMORY));
#endif
#ifdef D3DDEVCAPS_EXECUTEVIDEOMEMORY
static_assert(ours::our_D3DDEVCAPS_EXECUTEVIDEOMEMORY == bits(D3DDEVCAPS_EXECUTEVIDEOMEMORY));
#endif
#ifdef D3DDEVCAPS_TLVERTEXSYSTEMMEMORY
static_assert(ours::our_D3DDEVCAPS_TLVERTEXSYSTEMMEMORY == bits(D3DDEVCAPS_TLVERTEXSYSTEMMEMORY));
#endif
#ifdef D3DDEVCAPS_TLVERTEXVIDEOMEMORY
static_assert(ours::our_D3DDEVCAPS_TLVERTEXVIDEOMEMORY == bits(D3DDEVCAPS_TLVERTEXVIDEOMEMORY));
#endif
#ifdef D3DDEVCAPS_TEXTURESYSTEMMEMORY
static_assert(ours::our_D3DDEVCAPS_TEXTURESYSTEMMEMORY == bits(D3DDEVCAPS_TEXTURESYSTEMMEMORY));
#endif
#ifdef D3DDEVCAPS_TEXTUREVIDEOMEMORY
static_assert(ours::our_D3DDEVCAPS_TEXTUREVIDEOMEMORY == bits(D3DDEVCAPS_TEXTUREVIDEOMEMORY));
#endif
#ifdef D3DDEVCAPS_DRAWPRIMTLVERTEX
static_assert(ours::our_D3DDEVCAPS_DRAWPRIMTLVERTEX == bits(D3DDEVCAPS_DRAWPRIMTLVERTEX));
#endif
#ifdef D3DDEVCAPS_CANRENDERAFTERFLIP
static_assert(ours::our_D3DDEVCAPS_CANRENDERAFTERFLIP == bits(D3DDEVCAPS_CANRENDERAFTERFLIP));
#endif
#ifdef D3DDEVCAPS_DRAWPRIMITIVES2
static_assert(ours::our_D3DDEVCAPS_DRAWPRIMITIVES2 == bits(D3DDEVCAPS_DRAWPRIMITIVES2));
#endif
#ifdef D3DDEVCAPS_DRAWPRIMITIVES2EX
static_assert(ours::our_D3DDEVCAPS_DRAWPRIMITIVES2EX == bits(D3DDEVCAPS_DRAWPRIMITIVES2EX));
#endif
#ifdef D3DDEVCAPS_HWTRANSFORMANDLIGHT
static_assert(ours::our_D3DDEVCAPS_HWTRANSFORMANDLIGHT == bits(D3DDEVCAPS_HWTRANSFORMANDLIGHT));
#endif
#ifdef D3DDEVCAPS_HWRASTERIZATION
static_assert(ours::our_D3DDEVCAPS_HWRASTERIZATION == bits(D3DDEVCAPS_HWRASTERIZATION));
#endif
#ifdef D3DDEVCAPS_PUREDEVICE
static_assert(ours::our_D3DDEVCAPS_PUREDEVICE == bits(D3DDEVCAPS_PUREDEVICE));
#endif
#ifdef D3DPMISCCAPS_CULLNONE
static_assert(ours::our_D3DPMISCCAPS_CULLNONE == bits(D3DPMISCCAPS_CULLNONE));
#endif
#ifdef D3DPMISCCAPS_CULLCW
static_assert(ours::our_D3DPMISCCAPS_CULLCW == bits(D3DPMISCCAPS_CULLCW));
#endif
#ifdef D3DPMISCCAPS_CULLCCW
static_assert(ours::our_D3DPMISCCAPS_CULLCCW == bits(D3DPMISCCAPS_CULLCCW));
#endif
#ifdef D3DPMISCCAPS_BLENDOP
static_assert(ours::our_D3DPMISCCAPS_BLENDOP == bits(D3DPMISCCAPS_BLENDOP));
#endif
#ifdef D3DPSHADECAPS_COLORGOURAUDRGB
static_assert(ours::our_D3DPSHADECAPS_COLORGOURAUDRGB == bits(D3DPSHADECAPS_COLORGOURAUDRGB));
#endif
#ifdef D3DPSHADECAPS_SPECULARGOURAUDRGB
static_assert(ours::our_D3DPSHADECAPS_SPECULARGOURAUDRGB == bits(D3DPSHADECAPS_SPECULARGOURAUDRGB));
#endif
#ifdef D3DPSHADECAPS_ALPHAGOURAUDBLEND
static_assert(ours::our_D3DPSHADECAPS_ALPHAGOURAUDBLEND == bits(D3DPSHADECAPS_ALPHAGOURAUDBLEND));
#endif
#ifdef D3DPBLENDCAPS_ZERO
static_assert(ours::our_D3DPBLENDCAPS_ZERO == bits(D3DPBLENDCAPS_ZERO));
#endif
#ifdef D3DPBLENDCAPS_ONE
static_assert(ours::our_D3DPBLENDCAPS_ONE == bits(D3DPBLENDCAPS_ONE));
#endif
#ifdef D3DPBLENDCAPS_SRCCOLOR
static_assert(ours::our_D3DPBLENDCAPS_SRCCOLOR == bits(D3DPBLENDCAPS_SRCCOLOR));
#endif
#ifdef D3DPBLENDCAPS_INVSRCCOLOR
static_assert(ours::our_D3DPBLENDCAPS_INVSRCCOLOR == bits(D3DPBLENDCAPS_INVSRCCOLOR));
#endif
#ifdef D3DPBLENDCAPS_SRCALPHA
static_assert(ours::our_D3DPBLENDCAPS_SRCALPHA == bits(D3DPBLENDCAPS_SRCALPHA));
#endif
#ifdef D3DPBLENDCAPS_INVSRCALPHA
static_assert(ours::our_D3DPBLENDCAPS_INVSRCALPHA == bits(D3DPBLENDCAPS_INVSRCALPHA));
#endif
#ifdef D3DPBLENDCAPS_DESTALPHA
static_assert(ours::our_D3DPBLENDCAPS_DESTALPHA == bits(D3DPBLENDCAPS_DESTALPHA));
#endif
#ifdef D3DPBLENDCAPS_INVDESTALPHA
static_assert(ours::our_D3DPBLENDCAPS_INVDESTALPHA == bits(D3DPBLENDCAPS_INVDESTALPHA));
#endif
#ifdef D3DPBLENDCAPS_DESTCOLOR
static_assert(ours::our_D3DPBLENDCAPS_DESTCOLOR == bits(D3DPBLENDCAPS_DESTCOLOR));
#endif
#ifdef D3DPBLENDCAPS_INVDESTCOLOR
static_assert(ours::our_D3DPBLENDCAPS_INVDESTCOLOR == bits(D3DPBLENDCAPS_INVDESTCOLOR));
#endif
#ifdef D3DPTEXTURECAPS_PERSPECTIVE
static_assert(ours::our_D3DPTEXTURECAPS_PERSPECTIVE == bits(D3DPTEXTURECAPS_PERSPECTIVE));
#endif
#ifdef D3DPTEXTURECAPS_POW2
static_assert(ours::our_D3DPTEXTURECAPS_POW2 == bits(D3DPTEXTURECAPS_POW2));
#endif
#ifdef D3DPTEXTURECAPS_ALPHA
static_assert(ours::our_D3DPTEXTURECAPS_ALPHA == bits(D3DPTEXTURECAPS_ALPHA));
#endif
#ifdef D3DPTEXTURECAPS_SQUAREONLY
static_assert(ours::our_D3DPTEXTURECAPS_SQUAREONLY == bits(D3DPTEXTURECAPS_SQUAREONLY));
#endif
#ifdef D3DPTEXTURECAPS_MIPMAP
static_assert(ours::our_D3DPTEXTURECAPS_MIPMAP == bits(D3DPTEXTURECAPS_MIPMAP));
#endif
#ifdef D3DPTFILTERCAPS_MINFPOINT
static_assert(ours::our_D3DPTFILTERCAPS_MINFPOINT == bits(D3DPTFILTERCAPS_MINFPOINT));
#endif
#ifdef D3DPTFILTERCAPS_MINFLINEAR
static_assert(ours::our_D3DPTFILTERCAPS_MINFLINEAR == bits(D3DPTFILTERCAPS_MINFLINEAR));
#endif
#ifdef D3DPTFILTERCAPS_MIPFPOINT
static_assert(ours::our_D3DPTFILTERCAPS_MIPFPOINT == bits(D3DPTFILTERCAPS_MIPFPOINT));
#endif
#ifdef D3DPTFILTERCAPS_MIPFLINEAR
static_assert(ours::our_D3DPTFILTERCAPS_MIPFLINEAR == bits(D3DPTFILTERCAPS_MIPFLINEAR));
#endif
#ifdef D3DPTFILTERCAPS_MAGFPOINT
static_assert(ours::our_D3DPTFILTERCAPS_MAGFPOINT == bits(D3DPTFILTERCAPS_MAGFPOINT));
#endif
#ifdef D3DPTFILTERCAPS_MAGFLINEAR
static_assert(ours::our_D3DPTFILTERCAPS_MAGFLINEAR == bits(D3DPTFILTERCAPS_MAGFLINEAR));
#endif
#ifdef D3DPTADDRESSCAPS_WRAP
static_assert(ours::our_D3DPTADDRESSCAPS_WRAP == bits(D3DPTADDRESSCAPS_WRAP));
#endif
#ifdef D3DPTADDRESSCAPS_MIRROR
static_assert(ours::our_D3DPTADDRESSCAPS_MIRROR == bits(D3DPTADDRESSCAPS_MIRROR));
#endif
#ifdef D3DPTADDRESSCAPS_CLAMP
static_assert(ours::our_D3DPTADDRESSCAPS_CLAMP == bits(D3DPTADDRESSCAPS_CLAMP));
#endif
#ifdef D3DPTADDRESSCAPS_BORDER
static_assert(ours::our_D3DPTADDRESSCAPS_BORDER == bits(D3DPTADDRESSCAPS_BORDER));
#endif
#ifdef D3DPCMPCAPS_ALWAYS
static_assert(ours::our_D3DPCMPCAPS_ALWAYS == bits(D3DPCMPCAPS_ALWAYS));
#endif
#ifdef D3DTEXOPCAPS_DISABLE
static_assert(ours::our_D3DTEXOPCAPS_DISABLE == bits(D3DTEXOPCAPS_DISABLE));
#endif
#ifdef D3DTEXOPCAPS_SELECTARG1
static_assert(ours::our_D3DTEXOPCAPS_SELECTARG1 == bits(D3DTEXOPCAPS_SELECTARG1));
#endif
#ifdef D3DTEXOPCAPS_SELECTARG2
static_assert(ours::our_D3DTEXOPCAPS_SELECTARG2 == bits(D3DTEXOPCAPS_SELECTARG2));
#endif
#ifdef D3DTEXOPCAPS_MODULATE
static_assert(ours::our_D3DTEXOPCAPS_MODULATE == bits(D3DTEXOPCAPS_MODULATE));
#endif
#ifdef D3DTEXOPCAPS_MODULATE2X
static_assert(ours::our_D3DTEXOPCAPS_MODULATE2X == bits(D3DTEXOPCAPS_MODULATE2X));
#endif
#ifdef D3DTEXOPCAPS_MODULATE4X
static_assert(ours::our_D3DTEXOPCAPS_MODULATE4X == bits(D3DTEXOPCAPS_MODULATE4X));
#endif
#ifdef D3DTEXOPCAPS_ADD
static_assert(ours::our_D3DTEXOPCAPS_ADD == bits(D3DTEXOPCAPS_ADD));
#endif
#ifdef D3DTEXOPCAPS_ADDSIGNED
static_assert(ours::our_D3DTEXOPCAPS_ADDSIGNED == bits(D3DTEXOPCAPS_ADDSIGNED));
#endif
#ifdef D3DTEXOPCAPS_SUBTRACT
static_assert(ours::our_D3DTEXOPCAPS_SUBTRACT == bits(D3DTEXOPCAPS_SUBTRACT));
#endif
#ifdef D3DVTXPCAPS_TEXGEN
static_assert(ours::our_D3DVTXPCAPS_TEXGEN == bits(D3DVTXPCAPS_TEXGEN));
#endif
#ifdef D3DVTXPCAPS_MATERIALSOURCE7
static_assert(ours::our_D3DVTXPCAPS_MATERIALSOURCE7 == bits(D3DVTXPCAPS_MATERIALSOURCE7));
#endif
#ifdef D3DVTXPCAPS_DIRECTIONALLIGHTS
static_assert(ours::our_D3DVTXPCAPS_DIRECTIONALLIGHTS == bits(D3DVTXPCAPS_DIRECTIONALLIGHTS));
#endif
#ifdef D3DVTXPCAPS_POSITIONALLIGHTS
static_assert(ours::our_D3DVTXPCAPS_POSITIONALLIGHTS == bits(D3DVTXPCAPS_POSITIONALLIGHTS));
#endif
#ifdef D3DVTXPCAPS_LOCALVIEWER
static_assert(ours::our_D3DVTXPCAPS_LOCALVIEWER == bits(D3DVTXPCAPS_LOCALVIEWER));
#endif
#ifdef DS_OK
static_assert(ours::our_DS_OK == bits(DS_OK));
#endif
#ifdef DSERR_ALLOCATED
static_assert(ours::our_DSERR_ALLOCATED == bits(DSERR_ALLOCATED));
#endif
#ifdef DSERR_CONTROLUNAVAIL
static_assert(ours::our_DSERR_CONTROLUNAVAIL == bits(DSERR_CONTROLUNAVAIL));
#endif
#ifdef DSERR_INVALIDPARAM
static_assert(ours::our_DSERR_INVALIDPARAM == bits(DSERR_INVALIDPARAM));
#endif
#ifdef DSERR_INVALIDCALL
static_assert(ours::our_DSERR_INVALIDCALL == bits(DSERR_INVALIDCALL));
#endif
#ifdef DSERR_GENERIC
static_assert(ours::our_DSERR_GENERIC == bits(DSERR_GENERIC));
#endif
#ifdef DSERR_PRIOLEVELNEEDED
static_assert(ours::our_DSERR_PRIOLEVELNEEDED == bits(DSERR_PRIOLEVELNEEDED));
#endif
#ifdef DSERR_OUTOFMEMORY
static_assert(ours::our_DSERR_OUTOFMEMORY == bits(DSERR_OUTOFMEMORY));
#endif
#ifdef DSERR_BADFORMAT
static_assert(ours::our_DSERR_BADFORMAT == bits(DSERR_BADFORMAT));
#endif
#ifdef DSERR_UNSUPPORTED
static_assert(ours::our_DSERR_UNSUPPORTED == bits(DSERR_UNSUPPORTED));
#endif
#ifdef DSERR_NODRIVER
static_assert(ours::our_DSERR_NODRIVER == bits(DSERR_NODRIVER));
#endif
#ifdef DSERR_BUFFERLOST
static_assert(ours::our_DSERR_BUFFERLOST == bits(DSERR_BUFFERLOST));
#endif
#ifdef DSSCL_NORMAL
static_assert(ours::our_DSSCL_NORMAL == bits(DSSCL_NORMAL));
#endif
#ifdef DSSCL_PRIORITY
static_assert(ours::our_DSSCL_PRIORITY == bits(DSSCL_PRIORITY));
#endif
#ifdef DSSCL_EXCLUSIVE
static_assert(ours::our_DSSCL_EXCLUSIVE == bits(DSSCL_EXCLUSIVE));
#endif
#ifdef DSSCL_WRITEPRIMARY
static_assert(ours::our_DSSCL_WRITEPRIMARY == bits(DSSCL_WRITEPRIMARY));
#endif
#ifdef DSBCAPS_PRIMARYBUFFER
static_assert(ours::our_DSBCAPS_PRIMARYBUFFER == bits(DSBCAPS_PRIMARYBUFFER));
#endif
#ifdef DSBCAPS_STATIC
static_assert(ours::our_DSBCAPS_STATIC == bits(DSBCAPS_STATIC));
#endif
#ifdef DSBCAPS_LOCHARDWARE
static_assert(ours::our_DSBCAPS_LOCHARDWARE == bits(DSBCAPS_LOCHARDWARE));
#endif
#ifdef DSBCAPS_LOCSOFTWARE
static_assert(ours::our_DSBCAPS_LOCSOFTWARE == bits(DSBCAPS_LOCSOFTWARE));
#endif
#ifdef DSBCAPS_CTRL3D
static_assert(ours::our_DSBCAPS_CTRL3D == bits(DSBCAPS_CTRL3D));
#endif
#ifdef DSBCAPS_CTRLFREQUENCY
static_assert(ours::our_DSBCAPS_CTRLFREQUENCY == bits(DSBCAPS_CTRLFREQUENCY));
#endif
#ifdef DSBCAPS_CTRLPAN
static_assert(ours::our_DSBCAPS_CTRLPAN == bits(DSBCAPS_CTRLPAN));
#endif
#ifdef DSBCAPS_CTRLVOLUME
static_assert(ours::our_DSBCAPS_CTRLVOLUME == bits(DSBCAPS_CTRLVOLUME));
#endif
#ifdef DSBCAPS_CTRLPOSITIONNOTIFY
static_assert(ours::our_DSBCAPS_CTRLPOSITIONNOTIFY == bits(DSBCAPS_CTRLPOSITIONNOTIFY));
#endif
#ifdef DSBCAPS_STICKYFOCUS
static_assert(ours::our_DSBCAPS_STICKYFOCUS == bits(DSBCAPS_STICKYFOCUS));
#endif
#ifdef DSBCAPS_GLOBALFOCUS
static_assert(ours::our_DSBCAPS_GLOBALFOCUS == bits(DSBCAPS_GLOBALFOCUS));
#endif
#ifdef DSBCAPS_GETCURRENTPOSITION2
static_assert(ours::our_DSBCAPS_GETCURRENTPOSITION2 == bits(DSBCAPS_GETCURRENTPOSITION2));
#endif
#ifdef DSBPLAY_LOOPING
static_assert(ours::our_DSBPLAY_LOOPING == bits(DSBPLAY_LOOPING));
#endif
#ifdef DSBSTATUS_PLAYING
static_assert(ours::our_DSBSTATUS_PLAYING == bits(DSBSTATUS_PLAYING));
#endif
#ifdef DSBSTATUS_BUFFERLOST
static_assert(ours::our_DSBSTATUS_BUFFERLOST == bits(DSBSTATUS_BUFFERLOST));
#endif
#ifdef DSBSTATUS_LOOPING
static_assert(ours::our_DSBSTATUS_LOOPING == bits(DSBSTATUS_LOOPING));
#endif
#ifdef DSBLOCK_FROMWRITECURSOR
static_assert(ours::our_DSBLOCK_FROMWRITECURSOR == bits(DSBLOCK_FROMWRITECURSOR));
#endif
#ifdef DSBLOCK_ENTIREBUFFER
static_assert(ours::our_DSBLOCK_ENTIREBUFFER == bits(DSBLOCK_ENTIREBUFFER));
#endif
#ifdef DSBSIZE_MIN
static_assert(ours::our_DSBSIZE_MIN == bits(DSBSIZE_MIN));
#endif
#ifdef DSBSIZE_MAX
static_assert(ours::our_DSBSIZE_MAX == bits(DSBSIZE_MAX));
#endif
#ifdef WAVE_FORMAT_PCM
static_assert(ours::our_WAVE_FORMAT_PCM == bits(WAVE_FORMAT_PCM));
#endif
#ifdef REG_SZ
static_assert(ours::our_REG_SZ == bits(REG_SZ));
#endif
#ifdef REG_BINARY
static_assert(ours::our_REG_BINARY == bits(REG_BINARY));
#endif
#ifdef REG_DWORD
static_assert(ours::our_REG_DWORD == bits(REG_DWORD));
#endif
#ifdef ERROR_SUCCESS
static_assert(ours::our_ERROR_SUCCESS == bits(ERROR_SUCCESS));
#endif
#ifdef ERROR_FILE_NOT_FOUND
static_assert(ours::our_ERROR_FILE_NOT_FOUND == bits(ERROR_FILE_NOT_FOUND));
#endif
#ifdef ERROR_ACCESS_DENIED
static_assert(ours::our_ERROR_ACCESS_DENIED == bits(ERROR_ACCESS_DENIED));
#endif
#ifdef ERROR_INVALID_HANDLE
static_assert(ours::our_ERROR_INVALID_HANDLE == bits(ERROR_INVALID_HANDLE));
#endif
#ifdef ERROR_INVALID_PARAMETER
static_assert(ours::our_ERROR_INVALID_PARAMETER == bits(ERROR_INVALID_PARAMETER));
#endif
#ifdef ERROR_MORE_DATA
static_assert(ours::our_ERROR_MORE_DATA == bits(ERROR_MORE_DATA));
#endif
#ifdef ERROR_NO_MORE_ITEMS
static_assert(ours::our_ERROR_NO_MORE_ITEMS == bits(ERROR_NO_MORE_ITEMS));
#endif
#ifdef ERROR_WRITE_FAULT
static_assert(ours::our_ERROR_WRITE_FAULT == bits(ERROR_WRITE_FAULT));
#endif
#ifdef REG_CREATED_NEW_KEY
static_assert(ours::our_REG_CREATED_NEW_KEY == bits(REG_CREATED_NEW_KEY));
#endif
#ifdef REG_OPENED_EXISTING_KEY
static_assert(ours::our_REG_OPENED_EXISTING_KEY == bits(REG_OPENED_EXISTING_KEY));
#endif
#ifdef KEY_READ
static_assert(ours::our_KEY_READ == bits(KEY_READ));
#endif
#ifdef KEY_WRITE
static_assert(ours::our_KEY_WRITE == bits(KEY_WRITE));
#endif
#ifdef KEY_ALL_ACCESS
static_assert(ours::our_KEY_ALL_ACCESS == bits(KEY_ALL_ACCESS));
#endif
#ifdef IDC_STATIC
static_assert(ours::our_IDC_STATIC == bits(IDC_STATIC));
#endif
#ifdef IDABORT
static_assert(ours::our_IDABORT == bits(IDABORT));
#endif
#ifdef IDRETRY
static_assert(ours::our_IDRETRY == bits(IDRETRY));
#endif
#ifdef IDIGNORE
static_assert(ours::our_IDIGNORE == bits(IDIGNORE));
#endif
#ifdef BN_CLICKED
static_assert(ours::our_BN_CLICKED == bits(BN_CLICKED));
#endif
#ifdef CBN_SELCHANGE
static_assert(ours::our_CBN_SELCHANGE == bits(CBN_SELCHANGE));
#endif
#ifdef LBN_SELCHANGE
static_assert(ours::our_LBN_SELCHANGE == bits(LBN_SELCHANGE));
#endif
#ifdef EN_CHANGE
static_assert(ours::our_EN_CHANGE == bits(EN_CHANGE));
#endif
#ifdef BST_UNCHECKED
static_assert(ours::our_BST_UNCHECKED == bits(BST_UNCHECKED));
#endif
#ifdef BST_CHECKED
static_assert(ours::our_BST_CHECKED == bits(BST_CHECKED));
#endif
#ifdef CB_ERR
static_assert(ours::our_CB_ERR == bits(CB_ERR));
#endif
#ifdef LB_ERR
static_assert(ours::our_LB_ERR == bits(LB_ERR));
#endif
#ifdef TCN_SELCHANGE
static_assert(ours::our_TCN_SELCHANGE == bits(TCN_SELCHANGE));
#endif
#ifdef WM_APP
static_assert(ours::our_WM_APP == bits(WM_APP));
#endif
#ifdef WM_HSCROLL
static_assert(ours::our_WM_HSCROLL == bits(WM_HSCROLL));
#endif
#ifdef TB_THUMBTRACK
static_assert(ours::our_TB_THUMBTRACK == bits(TB_THUMBTRACK));
#endif
#ifdef ODT_BUTTON
static_assert(ours::our_ODT_BUTTON == bits(ODT_BUTTON));
#endif
#ifdef ODA_DRAWENTIRE
static_assert(ours::our_ODA_DRAWENTIRE == bits(ODA_DRAWENTIRE));
#endif
#ifdef CC_RGBINIT
static_assert(ours::our_CC_RGBINIT == bits(CC_RGBINIT));
#endif
#ifdef CC_FULLOPEN
static_assert(ours::our_CC_FULLOPEN == bits(CC_FULLOPEN));
#endif
#ifdef OFN_READONLY
static_assert(ours::our_OFN_READONLY == bits(OFN_READONLY));
#endif
#ifdef OFN_HIDEREADONLY
static_assert(ours::our_OFN_HIDEREADONLY == bits(OFN_HIDEREADONLY));
#endif
#ifdef OFN_ALLOWMULTISELECT
static_assert(ours::our_OFN_ALLOWMULTISELECT == bits(OFN_ALLOWMULTISELECT));
#endif
#ifdef OFN_PATHMUSTEXIST
static_assert(ours::our_OFN_PATHMUSTEXIST == bits(OFN_PATHMUSTEXIST));
#endif
#ifdef OFN_FILEMUSTEXIST
static_assert(ours::our_OFN_FILEMUSTEXIST == bits(OFN_FILEMUSTEXIST));
#endif
#ifdef OFN_EXPLORER
static_assert(ours::our_OFN_EXPLORER == bits(OFN_EXPLORER));
#endif
#ifdef FNERR_BUFFERTOOSMALL
static_assert(ours::our_FNERR_BUFFERTOOSMALL == bits(FNERR_BUFFERTOOSMALL));
#endif
static_assert(ours::our_D3DFMT_UNKNOWN == bits(::D3DFMT_UNKNOWN));
static_assert(ours::our_D3DFMT_R8G8B8 == bits(::D3DFMT_R8G8B8));
static_assert(ours::our_D3DFMT_A8R8G8B8 == bits(::D3DFMT_A8R8G8B8));
static_assert(ours::our_D3DFMT_X8R8G8B8 == bits(::D3DFMT_X8R8G8B8));
static_assert(ours::our_D3DFMT_R5G6B5 == bits(::D3DFMT_R5G6B5));
static_assert(ours::our_D3DFMT_X1R5G5B5 == bits(::D3DFMT_X1R5G5B5));
static_assert(ours::our_D3DFMT_A1R5G5B5 == bits(::D3DFMT_A1R5G5B5));
static_assert(ours::our_D3DFMT_A4R4G4B4 == bits(::D3DFMT_A4R4G4B4));
static_assert(ours::our_D3DFMT_R3G3B2 == bits(::D3DFMT_R3G3B2));
static_assert(ours::our_D3DFMT_A8 == bits(::D3DFMT_A8));
static_assert(ours::our_D3DFMT_A8R3G3B2 == bits(::D3DFMT_A8R3G3B2));
static_assert(ours::our_D3DFMT_X4R4G4B4 == bits(::D3DFMT_X4R4G4B4));
static_assert(ours::our_D3DFMT_D16_LOCKABLE == bits(::D3DFMT_D16_LOCKABLE));
static_assert(ours::our_D3DFMT_D32 == bits(::D3DFMT_D32));
static_assert(ours::our_D3DFMT_D15S1 == bits(::D3DFMT_D15S1));
static_assert(ours::our_D3DFMT_D24S8 == bits(::D3DFMT_D24S8));
static_assert(ours::our_D3DFMT_D16 == bits(::D3DFMT_D16));
static_assert(ours::our_D3DFMT_D24X8 == bits(::D3DFMT_D24X8));
static_assert(ours::our_D3DFMT_INDEX16 == bits(::D3DFMT_INDEX16));
static_assert(ours::our_D3DFMT_INDEX32 == bits(::D3DFMT_INDEX32));
static_assert(ours::our_D3DDEVTYPE_HAL == bits(::D3DDEVTYPE_HAL));
static_assert(ours::our_D3DRTYPE_SURFACE == bits(::D3DRTYPE_SURFACE));
static_assert(ours::our_D3DRTYPE_VOLUME == bits(::D3DRTYPE_VOLUME));
static_assert(ours::our_D3DRTYPE_TEXTURE == bits(::D3DRTYPE_TEXTURE));
static_assert(ours::our_D3DRTYPE_VOLUMETEXTURE == bits(::D3DRTYPE_VOLUMETEXTURE));
static_assert(ours::our_D3DRTYPE_CUBETEXTURE == bits(::D3DRTYPE_CUBETEXTURE));
static_assert(ours::our_D3DRTYPE_VERTEXBUFFER == bits(::D3DRTYPE_VERTEXBUFFER));
static_assert(ours::our_D3DRTYPE_INDEXBUFFER == bits(::D3DRTYPE_INDEXBUFFER));
static_assert(ours::our_D3DPOOL_DEFAULT == bits(::D3DPOOL_DEFAULT));
static_assert(ours::our_D3DSWAPEFFECT_DISCARD == bits(::D3DSWAPEFFECT_DISCARD));
static_assert(ours::our_D3DSWAPEFFECT_FLIP == bits(::D3DSWAPEFFECT_FLIP));
static_assert(ours::our_D3DSWAPEFFECT_COPY == bits(::D3DSWAPEFFECT_COPY));
static_assert(ours::our_D3DSWAPEFFECT_COPY_VSYNC == bits(::D3DSWAPEFFECT_COPY_VSYNC));
static_assert(ours::our_D3DMULTISAMPLE_NONE == bits(::D3DMULTISAMPLE_NONE));
static_assert(ours::our_D3DRS_ZENABLE == bits(::D3DRS_ZENABLE));
static_assert(ours::our_D3DRS_FILLMODE == bits(::D3DRS_FILLMODE));
static_assert(ours::our_D3DRS_SHADEMODE == bits(::D3DRS_SHADEMODE));
static_assert(ours::our_D3DRS_LINEPATTERN == bits(::D3DRS_LINEPATTERN));
static_assert(ours::our_D3DRS_ZWRITEENABLE == bits(::D3DRS_ZWRITEENABLE));
static_assert(ours::our_D3DRS_ALPHATESTENABLE == bits(::D3DRS_ALPHATESTENABLE));
static_assert(ours::our_D3DRS_LASTPIXEL == bits(::D3DRS_LASTPIXEL));
static_assert(ours::our_D3DRS_SRCBLEND == bits(::D3DRS_SRCBLEND));
static_assert(ours::our_D3DRS_DESTBLEND == bits(::D3DRS_DESTBLEND));
static_assert(ours::our_D3DRS_CULLMODE == bits(::D3DRS_CULLMODE));
static_assert(ours::our_D3DRS_ZFUNC == bits(::D3DRS_ZFUNC));
static_assert(ours::our_D3DRS_ALPHAREF == bits(::D3DRS_ALPHAREF));
static_assert(ours::our_D3DRS_ALPHAFUNC == bits(::D3DRS_ALPHAFUNC));
static_assert(ours::our_D3DRS_DITHERENABLE == bits(::D3DRS_DITHERENABLE));
static_assert(ours::our_D3DRS_ALPHABLENDENABLE == bits(::D3DRS_ALPHABLENDENABLE));
static_assert(ours::our_D3DRS_FOGENABLE == bits(::D3DRS_FOGENABLE));
static_assert(ours::our_D3DRS_SPECULARENABLE == bits(::D3DRS_SPECULARENABLE));
static_assert(ours::our_D3DRS_ZVISIBLE == bits(::D3DRS_ZVISIBLE));
static_assert(ours::our_D3DRS_FOGCOLOR == bits(::D3DRS_FOGCOLOR));
static_assert(ours::our_D3DRS_FOGTABLEMODE == bits(::D3DRS_FOGTABLEMODE));
static_assert(ours::our_D3DRS_FOGSTART == bits(::D3DRS_FOGSTART));
static_assert(ours::our_D3DRS_FOGEND == bits(::D3DRS_FOGEND));
static_assert(ours::our_D3DRS_FOGDENSITY == bits(::D3DRS_FOGDENSITY));
static_assert(ours::our_D3DRS_EDGEANTIALIAS == bits(::D3DRS_EDGEANTIALIAS));
static_assert(ours::our_D3DRS_ZBIAS == bits(::D3DRS_ZBIAS));
static_assert(ours::our_D3DRS_RANGEFOGENABLE == bits(::D3DRS_RANGEFOGENABLE));
static_assert(ours::our_D3DRS_STENCILENABLE == bits(::D3DRS_STENCILENABLE));
static_assert(ours::our_D3DRS_TEXTUREFACTOR == bits(::D3DRS_TEXTUREFACTOR));
static_assert(ours::our_D3DRS_WRAP0 == bits(::D3DRS_WRAP0));
static_assert(ours::our_D3DRS_CLIPPING == bits(::D3DRS_CLIPPING));
static_assert(ours::our_D3DRS_LIGHTING == bits(::D3DRS_LIGHTING));
static_assert(ours::our_D3DRS_AMBIENT == bits(::D3DRS_AMBIENT));
static_assert(ours::our_D3DRS_FOGVERTEXMODE == bits(::D3DRS_FOGVERTEXMODE));
static_assert(ours::our_D3DRS_COLORVERTEX == bits(::D3DRS_COLORVERTEX));
static_assert(ours::our_D3DRS_LOCALVIEWER == bits(::D3DRS_LOCALVIEWER));
static_assert(ours::our_D3DRS_NORMALIZENORMALS == bits(::D3DRS_NORMALIZENORMALS));
static_assert(ours::our_D3DRS_DIFFUSEMATERIALSOURCE == bits(::D3DRS_DIFFUSEMATERIALSOURCE));
static_assert(ours::our_D3DRS_SPECULARMATERIALSOURCE == bits(::D3DRS_SPECULARMATERIALSOURCE));
static_assert(ours::our_D3DRS_AMBIENTMATERIALSOURCE == bits(::D3DRS_AMBIENTMATERIALSOURCE));
static_assert(ours::our_D3DRS_EMISSIVEMATERIALSOURCE == bits(::D3DRS_EMISSIVEMATERIALSOURCE));
static_assert(ours::our_D3DRS_VERTEXBLEND == bits(::D3DRS_VERTEXBLEND));
static_assert(ours::our_D3DRS_CLIPPLANEENABLE == bits(::D3DRS_CLIPPLANEENABLE));
static_assert(ours::our_D3DRS_SOFTWAREVERTEXPROCESSING == bits(::D3DRS_SOFTWAREVERTEXPROCESSING));
static_assert(ours::our_D3DRS_POINTSIZE == bits(::D3DRS_POINTSIZE));
static_assert(ours::our_D3DRS_MULTISAMPLEANTIALIAS == bits(::D3DRS_MULTISAMPLEANTIALIAS));
static_assert(ours::our_D3DRS_COLORWRITEENABLE == bits(::D3DRS_COLORWRITEENABLE));
static_assert(ours::our_D3DRS_BLENDOP == bits(::D3DRS_BLENDOP));
static_assert(ours::our_D3DTSS_COLOROP == bits(::D3DTSS_COLOROP));
static_assert(ours::our_D3DTSS_COLORARG1 == bits(::D3DTSS_COLORARG1));
static_assert(ours::our_D3DTSS_COLORARG2 == bits(::D3DTSS_COLORARG2));
static_assert(ours::our_D3DTSS_ALPHAOP == bits(::D3DTSS_ALPHAOP));
static_assert(ours::our_D3DTSS_ALPHAARG1 == bits(::D3DTSS_ALPHAARG1));
static_assert(ours::our_D3DTSS_ALPHAARG2 == bits(::D3DTSS_ALPHAARG2));
static_assert(ours::our_D3DTSS_TEXCOORDINDEX == bits(::D3DTSS_TEXCOORDINDEX));
static_assert(ours::our_D3DTSS_ADDRESSU == bits(::D3DTSS_ADDRESSU));
static_assert(ours::our_D3DTSS_ADDRESSV == bits(::D3DTSS_ADDRESSV));
static_assert(ours::our_D3DTSS_BORDERCOLOR == bits(::D3DTSS_BORDERCOLOR));
static_assert(ours::our_D3DTSS_MAGFILTER == bits(::D3DTSS_MAGFILTER));
static_assert(ours::our_D3DTSS_MINFILTER == bits(::D3DTSS_MINFILTER));
static_assert(ours::our_D3DTSS_MIPFILTER == bits(::D3DTSS_MIPFILTER));
static_assert(ours::our_D3DTSS_MIPMAPLODBIAS == bits(::D3DTSS_MIPMAPLODBIAS));
static_assert(ours::our_D3DTSS_MAXMIPLEVEL == bits(::D3DTSS_MAXMIPLEVEL));
static_assert(ours::our_D3DTSS_MAXANISOTROPY == bits(::D3DTSS_MAXANISOTROPY));
static_assert(ours::our_D3DTSS_TEXTURETRANSFORMFLAGS == bits(::D3DTSS_TEXTURETRANSFORMFLAGS));
static_assert(ours::our_D3DTSS_ADDRESSW == bits(::D3DTSS_ADDRESSW));
static_assert(ours::our_D3DTSS_COLORARG0 == bits(::D3DTSS_COLORARG0));
static_assert(ours::our_D3DTSS_ALPHAARG0 == bits(::D3DTSS_ALPHAARG0));
static_assert(ours::our_D3DTSS_RESULTARG == bits(::D3DTSS_RESULTARG));
static_assert(ours::our_D3DTOP_DISABLE == bits(::D3DTOP_DISABLE));
static_assert(ours::our_D3DTOP_SELECTARG1 == bits(::D3DTOP_SELECTARG1));
static_assert(ours::our_D3DTOP_SELECTARG2 == bits(::D3DTOP_SELECTARG2));
static_assert(ours::our_D3DTOP_MODULATE == bits(::D3DTOP_MODULATE));
static_assert(ours::our_D3DTOP_MODULATE2X == bits(::D3DTOP_MODULATE2X));
static_assert(ours::our_D3DTOP_MODULATE4X == bits(::D3DTOP_MODULATE4X));
static_assert(ours::our_D3DTOP_ADD == bits(::D3DTOP_ADD));
static_assert(ours::our_D3DTOP_ADDSIGNED == bits(::D3DTOP_ADDSIGNED));
static_assert(ours::our_D3DTOP_ADDSIGNED2X == bits(::D3DTOP_ADDSIGNED2X));
static_assert(ours::our_D3DTOP_SUBTRACT == bits(::D3DTOP_SUBTRACT));
static_assert(ours::our_D3DTOP_ADDSMOOTH == bits(::D3DTOP_ADDSMOOTH));
static_assert(ours::our_D3DTOP_BLENDDIFFUSEALPHA == bits(::D3DTOP_BLENDDIFFUSEALPHA));
static_assert(ours::our_D3DTOP_BLENDTEXTUREALPHA == bits(::D3DTOP_BLENDTEXTUREALPHA));
static_assert(ours::our_D3DTOP_BLENDFACTORALPHA == bits(::D3DTOP_BLENDFACTORALPHA));
static_assert(ours::our_D3DTOP_BLENDTEXTUREALPHAPM == bits(::D3DTOP_BLENDTEXTUREALPHAPM));
static_assert(ours::our_D3DTOP_BLENDCURRENTALPHA == bits(::D3DTOP_BLENDCURRENTALPHA));
static_assert(ours::our_D3DTADDRESS_WRAP == bits(::D3DTADDRESS_WRAP));
static_assert(ours::our_D3DTADDRESS_MIRROR == bits(::D3DTADDRESS_MIRROR));
static_assert(ours::our_D3DTADDRESS_CLAMP == bits(::D3DTADDRESS_CLAMP));
static_assert(ours::our_D3DTADDRESS_BORDER == bits(::D3DTADDRESS_BORDER));
static_assert(ours::our_D3DTADDRESS_MIRRORONCE == bits(::D3DTADDRESS_MIRRORONCE));
static_assert(ours::our_D3DTEXF_NONE == bits(::D3DTEXF_NONE));
static_assert(ours::our_D3DTEXF_POINT == bits(::D3DTEXF_POINT));
static_assert(ours::our_D3DTEXF_LINEAR == bits(::D3DTEXF_LINEAR));
static_assert(ours::our_D3DTEXF_ANISOTROPIC == bits(::D3DTEXF_ANISOTROPIC));
static_assert(ours::our_D3DTS_VIEW == bits(::D3DTS_VIEW));
static_assert(ours::our_D3DTS_PROJECTION == bits(::D3DTS_PROJECTION));
static_assert(ours::our_D3DTS_TEXTURE0 == bits(::D3DTS_TEXTURE0));
static_assert(ours::our_D3DTS_WORLD == bits(D3DTS_WORLD));  // a macro there
static_assert(ours::our_D3DPT_POINTLIST == bits(::D3DPT_POINTLIST));
static_assert(ours::our_D3DPT_LINELIST == bits(::D3DPT_LINELIST));
static_assert(ours::our_D3DPT_LINESTRIP == bits(::D3DPT_LINESTRIP));
static_assert(ours::our_D3DPT_TRIANGLELIST == bits(::D3DPT_TRIANGLELIST));
static_assert(ours::our_D3DPT_TRIANGLESTRIP == bits(::D3DPT_TRIANGLESTRIP));
static_assert(ours::our_D3DPT_TRIANGLEFAN == bits(::D3DPT_TRIANGLEFAN));
static_assert(ours::our_D3DLIGHT_POINT == bits(::D3DLIGHT_POINT));
static_assert(ours::our_D3DCMP_NEVER == bits(::D3DCMP_NEVER));
static_assert(ours::our_D3DCMP_LESS == bits(::D3DCMP_LESS));
static_assert(ours::our_D3DCMP_EQUAL == bits(::D3DCMP_EQUAL));
static_assert(ours::our_D3DCMP_LESSEQUAL == bits(::D3DCMP_LESSEQUAL));
static_assert(ours::our_D3DCMP_GREATER == bits(::D3DCMP_GREATER));
static_assert(ours::our_D3DCMP_NOTEQUAL == bits(::D3DCMP_NOTEQUAL));
static_assert(ours::our_D3DCMP_GREATEREQUAL == bits(::D3DCMP_GREATEREQUAL));
static_assert(ours::our_D3DCMP_ALWAYS == bits(::D3DCMP_ALWAYS));
static_assert(ours::our_D3DCULL_NONE == bits(::D3DCULL_NONE));
static_assert(ours::our_D3DSHADE_FLAT == bits(::D3DSHADE_FLAT));
static_assert(ours::our_D3DFILL_POINT == bits(::D3DFILL_POINT));
static_assert(ours::our_D3DZB_FALSE == bits(::D3DZB_FALSE));
static_assert(ours::our_D3DMCS_MATERIAL == bits(::D3DMCS_MATERIAL));
static_assert(ours::our_D3DBLEND_ZERO == bits(::D3DBLEND_ZERO));
static_assert(ours::our_D3DBLEND_ONE == bits(::D3DBLEND_ONE));
static_assert(ours::our_D3DBLEND_SRCCOLOR == bits(::D3DBLEND_SRCCOLOR));
static_assert(ours::our_D3DBLEND_INVSRCCOLOR == bits(::D3DBLEND_INVSRCCOLOR));
static_assert(ours::our_D3DBLEND_SRCALPHA == bits(::D3DBLEND_SRCALPHA));
static_assert(ours::our_D3DBLEND_INVSRCALPHA == bits(::D3DBLEND_INVSRCALPHA));
static_assert(ours::our_D3DBLEND_DESTALPHA == bits(::D3DBLEND_DESTALPHA));
static_assert(ours::our_D3DBLEND_INVDESTALPHA == bits(::D3DBLEND_INVDESTALPHA));
static_assert(ours::our_D3DBLEND_DESTCOLOR == bits(::D3DBLEND_DESTCOLOR));
static_assert(ours::our_D3DBLEND_INVDESTCOLOR == bits(::D3DBLEND_INVDESTCOLOR));
static_assert(ours::our_D3DBLEND_SRCALPHASAT == bits(::D3DBLEND_SRCALPHASAT));
static_assert(ours::our_D3DBLEND_BOTHSRCALPHA == bits(::D3DBLEND_BOTHSRCALPHA));
static_assert(ours::our_D3DBLEND_BOTHINVSRCALPHA == bits(::D3DBLEND_BOTHINVSRCALPHA));

// Records the back end may hand across as they are.  The others (DEVMODEA,
// PAINTSTRUCT, D3DADAPTER_IDENTIFIER8, WAVEFORMATEX, DSBUFFERDESC,
// CHOOSECOLORA, OPENFILENAMEA) hold only the fields the system uses, or
// differ in packing, and are copied field by field.
static_assert(sizeof(platform::RECT) == sizeof(::RECT));
static_assert(sizeof(platform::POINT) == sizeof(::POINT));
static_assert(sizeof(platform::GUID) == sizeof(::GUID));
static_assert(sizeof(platform::LARGE_INTEGER) == sizeof(::LARGE_INTEGER));
static_assert(sizeof(platform::MSG) == sizeof(::MSG));
static_assert(sizeof(platform::MONITORINFO) == sizeof(::MONITORINFO));
static_assert(sizeof(platform::MONITORINFOEXA) == sizeof(::MONITORINFOEXA));
static_assert(sizeof(platform::DISPLAY_DEVICEA) == sizeof(::DISPLAY_DEVICEA));
static_assert(sizeof(platform::WNDCLASSA) == sizeof(::WNDCLASSA));
static_assert(sizeof(platform::CREATESTRUCTA) == sizeof(::CREATESTRUCTA));
static_assert(sizeof(platform::D3DCOLORVALUE) == sizeof(::D3DCOLORVALUE));
static_assert(sizeof(platform::D3DDISPLAYMODE) == sizeof(::D3DDISPLAYMODE));
static_assert(sizeof(platform::D3DPRESENT_PARAMETERS) == sizeof(::D3DPRESENT_PARAMETERS));
static_assert(sizeof(platform::D3DCAPS8) == sizeof(::D3DCAPS8));
static_assert(sizeof(platform::D3DLIGHT8) == sizeof(::D3DLIGHT8));
static_assert(sizeof(platform::D3DMATERIAL8) == sizeof(::D3DMATERIAL8));
static_assert(sizeof(platform::D3DVIEWPORT8) == sizeof(::D3DVIEWPORT8));
static_assert(sizeof(platform::D3DLOCKED_RECT) == sizeof(::D3DLOCKED_RECT));
static_assert(sizeof(platform::D3DSURFACE_DESC) == sizeof(::D3DSURFACE_DESC));
static_assert(sizeof(platform::D3DMATRIX) == sizeof(::D3DMATRIX));
static_assert(sizeof(platform::D3DVECTOR) == sizeof(::D3DVECTOR));
static_assert(sizeof(platform::NMHDR) == sizeof(::NMHDR));
static_assert(sizeof(platform::DRAWITEMSTRUCT) == sizeof(::DRAWITEMSTRUCT));
