import { defineConfig } from "vite";

// The page is served from the executable, so its build must be self-contained:
// one script, one style sheet, the entry document and the favicon.
export default defineConfig({
  root: ".",
  publicDir: "public",
  esbuild: { jsx: "automatic" },
  build: {
    outDir: process.env.NB_PAGE_OUT_DIR ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  test: {
    environment: "jsdom",
    include: ["core/**/*.test.ts", "core/**/*.test.tsx", "views/**/*.test.tsx", "tests/**/*.test.ts", "tests/**/*.test.tsx"],
  },
} as any);
