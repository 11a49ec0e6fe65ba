#pragma once

namespace mivora {

// The application with its window, tray icon and hot key. A second start hands the request
// (show the panel, or toggle it with `toggle`) to the running instance and returns at once.
// Returns the process's exit status.
int runLauncherApplication(int argc, char** argv, bool toggle);

}  // namespace mivora
