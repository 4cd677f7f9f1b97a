// Placeholders until the bridge and the commands land.
#include "host/operations/page_bridge.h"
#include "host/operations/program_commands.h"

namespace nb {

void install_page_bridge(App&) {}
void install_program_commands(App&) {}

}  // namespace nb
