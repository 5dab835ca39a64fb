// A test setup file: an icon drawn in a test starts loading the icon theme,
// which under the test runner is hundreds of modules; a test file's
// environment must not end while that load is under way, so each file waits
// for it before it ends.
import { afterAll } from "vitest";
import { iconThemeLoading } from "../ui/fileIcons";

afterAll(() => iconThemeLoading(), 120_000);
