import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["test/**/*.test.ts"],
    environment: "happy-dom",
    testTimeout: 5000,
    hookTimeout: 5000,
  },
});
