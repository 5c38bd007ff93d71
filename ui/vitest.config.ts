import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    setupFiles: ["test/fixtures/waitLonger.ts", "test/fixtures/fileIntervals.ts"],
    environment: "happy-dom",
    // Deadlines, not speed targets: a test takes well under a second on an idle machine, and
    // these only stop a hung one (builds of the native side may share the cores).
    testTimeout: 20000,
    hookTimeout: 60000,
  },
});
