#pragma once
// The few user32 calls the interim window system makes, behind names free of
// <windows.h>, whose types clash with the platform's own Win32 vocabulary.
namespace platform::win {

// MessageBoxW with no owner: the button chosen (IDOK ...), 0 when no box
// could be shown.
int nativeMessageBox(const char* text, const char* caption, unsigned type);
// GetSystemMetrics.
int nativeSystemMetric(int index);

}  // namespace platform::win
