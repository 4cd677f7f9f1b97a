// The host operations this page can call: the names in the host's operation
// table, read from the very file the host's build makes that table from. The
// import is of a type only, so nothing of it reaches the built page. `invoke`
// takes only these names, so a call to an operation the host does not have
// fails to compile instead of failing at run time.
import type operationTable from "../../host/operations/operations.json";

export type HostOperation = keyof (typeof operationTable)["operations"];
