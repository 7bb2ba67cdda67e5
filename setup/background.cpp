#include "setup/background.h"

#include <algorithm>

#include "platform/window/draw2d.h"

using namespace platform;

void paintBackground(HDC dc, const BackdropArea& area, const std::string& caption) {
  const int width = area.screenWidth;
  const int height = area.screenHeight;
  const int right = std::min<int>(std::max<int>(width, area.client.right), area.update.right);
  const int first = std::max<int>(0, area.update.top);
  const int last = std::min<int>(std::max<int>(height, area.client.bottom), area.update.bottom);
  for (int i = first; i < last; ++i) {
    // red = green = 55 - 55i/H, blue = 255 - 255i/H.
    const int rg = i < height ? 55 - 55 * i / height : 0;
    const int b = i < height ? 255 - 255 * i / height : 0;
    HBRUSH band = CreateSolidBrush(RGB(BYTE(rg), BYTE(rg), BYTE(b)));
    const RECT row{area.update.left, i, right, i + 1};
    FillRect(dc, &row, band);
    DeleteObject(handleOf<HGDIOBJ>(handleValue(band)));
  }
  if (height <= 0) return;
  // The caption at (W/80, H/100) in Arial (or what the system has in its
  // place) of height H/10, bold, italic, white on the bands.
  HFONT font = CreateFontA(height / 10, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, "Arial");
  HFONT previous = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, width / 80, height / 100, caption.c_str(), static_cast<int>(caption.size()));
  SelectObject(dc, previous);
  DeleteObject(font);
}
