#pragma once
// Standard output as a byte stream: on Windows the C runtime opens it in text
// mode, where every 0x0A written becomes 0x0D 0x0A; a program that writes
// binary data (PCM, a container) there switches it first.  Nothing to do on
// Unix.
namespace platform {

void makeStdoutBinary();
// The same for standard input, read as bytes (an MP3 piped in): in text
// mode the C runtime drops each 0x0D before 0x0A and ends the input at the
// first 0x1A.
void makeStdinBinary();

}  // namespace platform
