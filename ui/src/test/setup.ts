// The program's pages run in WebKitGTK on Linux; give jsdom the same platform
// text so the platform flags read as they do in the real webview.
Object.defineProperty(window.navigator, "platform", { value: "Linux x86_64", configurable: true });
