#pragma once
// The window a frame harness's device draws into: never shown.  Its value
// is the window handle's (0 when none can be made, with the reason in
// `error`).
#include <cstdint>
#include <string>

std::uintptr_t makeDeviceWindow(int width, int height, std::string* error);
void destroyDeviceWindow(std::uintptr_t window);

// What the back end needs so that the window draws nowhere on screen, and
// what to tell when no window can be made.
void chooseOffscreenDrawing();
std::string offscreenDrawingHint();
