#pragma once
// Creates the main window after a successful login and runs the message loop until it closes.
// Returns the loop's exit code.
int RunMainWindow();
