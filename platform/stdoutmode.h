#pragma once
// Standard output as a byte stream: on Windows the C runtime opens it in text
// mode, where every 0x0A written becomes 0x0D 0x0A; a program that writes
// binary data (PCM, a container) there switches it first.  Nothing to do on
// Unix.
namespace platform {

void makeStdoutBinary();

}  // namespace platform
