import { createRoot } from "react-dom/client";
import "./style/app.css";
import { initPage, startPage } from "./core";
import { App } from "./views/App";

// The device token decides the first screen, so it is loaded before mounting.
void initPage().then(() => {
  startPage();
  createRoot(document.getElementById("root")!).render(<App />);
});
