// On Windows a window that is never shown draws nowhere already.
#include "tools/aqrender/devicewindow.h"

void chooseOffscreenDrawing() {}

std::string offscreenDrawingHint() { return {}; }
