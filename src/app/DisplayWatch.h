#pragma once
// Watches the connection to the X display from a thread of its own. When the display goes away
// (the X server ended, a remote session dropped) the window system's plugin ends the process with
// exit(1) the next time the user-interface thread handles events; a thread blocked in a database
// call never gets there. So the break arms the ending bound at once: the process is gone within
// it, with a non-zero status, whatever the user-interface thread is doing.
namespace app {

// Once the application object exists; does nothing on other window systems.
void WatchDisplay();

// The exit status when the display went away.
inline constexpr int kDisplayLostStatus = 1;

}  // namespace app
