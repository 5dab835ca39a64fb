import { createRoot } from "react-dom/client";
import "../styles.css";
import { App } from "../window";

createRoot(document.getElementById("root")!).render(<App page="orvoChat" />);
