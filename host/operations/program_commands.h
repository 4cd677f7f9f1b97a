// The program's own commands (tray status and device token), callable by every
// page of the program without a permission entry.
#pragma once

namespace nb {

class App;

void install_program_commands(App& app);

}  // namespace nb
