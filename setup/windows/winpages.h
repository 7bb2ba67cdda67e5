#pragma once
// setup with its pages on Windows: the dialog layer's Win32 host shows pages
// 102, 103, 104 and 106 over the full-screen background.
#include "setup/setupflow.h"

// The background, then runSetup.
int runSetupWithPages(const SetupOptions& options);

// A program of the GUI subsystem has no console of its own: started from a
// console with --unattended, its progress and problems go to that console
// (standard output and error that were redirected stay where they are).
void prepareUnattendedOutput();
