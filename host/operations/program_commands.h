// The program's own commands (tray status, device token and the keyboard
// need of the host's own script); operations.json lets every page call them.
#pragma once

#include <functional>
#include <memory>

#include "host/shell/operation.h"

namespace nb {

class App;
class Tray;
class DeviceTokenStore;

void install_program_commands(App& app);

// The same on any registry: `tray` finds the tray icon (or nothing).
void register_program_commands(OperationRegistry& registry, std::function<Tray*()> tray,
                               std::shared_ptr<DeviceTokenStore> tokens);

}  // namespace nb
