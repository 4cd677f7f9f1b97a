// Entry point of nebulark-companion.
#include "host/startup/run.h"

int main() { return nb::run(); }
