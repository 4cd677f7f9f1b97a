// Installs the page-to-host call bridge into the application: the script
// message handler, the per-run key and the scripts injected into every load.
#pragma once

namespace nb {

class App;
class OperationTable;

// `operations` is the table the application's services register into; it
// must outlive the application's run.
void install_page_bridge(App& app, OperationTable& operations);

}  // namespace nb
