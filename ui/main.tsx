import { createRoot } from "react-dom/client";
import "./style/app.css";
import { App } from "./views/App";

createRoot(document.getElementById("root")!).render(<App />);
