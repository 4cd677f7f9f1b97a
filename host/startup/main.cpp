// Entry point of nebulark-companion.
#include "host/shell/engine_switches.h"
#include "host/startup/run.h"

int main() {
  nb::set_web_engine_switches();
  return nb::run();
}
