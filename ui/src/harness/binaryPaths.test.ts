import { providerBinaryPath, setStoredBinaryPath, storedBinaryPath, storedBinaryPaths } from "./binaryPaths";

beforeEach(() => localStorage.clear());

describe("binary paths", () => {
  it("ignores entries that are not text and reads junk as empty", () => {
    localStorage.setItem("orvex.providerBinaryPaths.v1", JSON.stringify({ codex: 5, claude: "/opt/claude" }));
    expect(storedBinaryPaths()).toEqual({ claude: "/opt/claude" });
    localStorage.setItem("orvex.providerBinaryPaths.v1", "[1,2]");
    expect(storedBinaryPaths()).toEqual({});
  });

  it("moves an older single entry into the object", () => {
    localStorage.setItem("orvex.customBinary.pi", "/usr/local/bin/pi");
    expect(storedBinaryPath("pi")).toBe("/usr/local/bin/pi");
    expect(localStorage.getItem("orvex.customBinary.pi")).toBeNull();
    expect(JSON.parse(localStorage.getItem("orvex.providerBinaryPaths.v1")!)).toEqual({ pi: "/usr/local/bin/pi" });
  });

  it("sets and clears a stored path; the stored path serves until the core reports one", () => {
    expect(setStoredBinaryPath("codex", " /x/codex ")).toBe(true);
    expect(providerBinaryPath("codex")).toBe("/x/codex");
    setStoredBinaryPath("codex", null);
    expect(providerBinaryPath("codex")).toBeUndefined();
  });
});
