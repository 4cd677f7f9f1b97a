import { defineConfig, type Plugin } from "vite";

// The live channel speaks WebSocket only, but engine.io-client's socket imports
// a table of every transport (long-polling, WebSocket, WebTransport), which
// keeps them all in the bundle. This swaps that table for one that holds the
// WebSocket transport alone; with the channel's `transports: ["websocket"]`
// the socket looks up nothing else. The package entry also re-exports the
// polling transports, whose modules probe XMLHttpRequest and hook page unload
// when loaded; nothing here uses them, so they are marked free of side effects
// and fall out of the bundle. No supported option does this: socket.io-client's
// manager always builds engine.io-client's `Socket`, and passing transport
// classes in its options still leaves the table imported.
const WEBSOCKET_ONLY = "\0websocket-only-transports:";

function websocketOnlyTransports(): Plugin {
  return {
    name: "websocket-only-transports",
    enforce: "pre",
    async resolveId(source, importer) {
      if (!importer) return null;
      if (/^\.\/transports\/(polling|webtransport)/.test(source) && /[\\/]engine\.io-client[\\/]build[\\/]esm[\\/]index\.js$/.test(importer)) {
        const resolved = await this.resolve(source, importer, { skipSelf: true });
        return resolved && { ...resolved, moduleSideEffects: false };
      }
      if (source !== "./transports/index.js") return null;
      if (!/[\\/]engine\.io-client[\\/]build[\\/]esm[\\/]socket\.js$/.test(importer)) return null;
      // Resolved from the socket's own folder so the package's browser mapping
      // picks the browser WebSocket transport.
      const ws = await this.resolve("./transports/websocket.node.js", importer, { skipSelf: true });
      return ws ? WEBSOCKET_ONLY + ws.id : null;
    },
    load(id) {
      if (!id.startsWith(WEBSOCKET_ONLY)) return null;
      const ws = JSON.stringify(id.slice(WEBSOCKET_ONLY.length));
      return `import { WS } from ${ws};\nexport const transports = { websocket: WS };\n`;
    },
  };
}

// The page is served from the executable, so its build must be self-contained:
// one script, one style sheet, the entry document and the favicon.
export default defineConfig({
  root: ".",
  publicDir: "public",
  esbuild: { jsx: "automatic" },
  plugins: [websocketOnlyTransports()],
  build: {
    outDir: process.env.NB_PAGE_OUT_DIR ?? "dist",
    emptyOutDir: true,
    // WebKitGTK 2.40+ runs ES2022 as is; nothing needs down-levelling.
    target: "es2022",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    reportCompressedSize: false,
    // Terser squeezes a few kilobytes more than esbuild out of React.
    minify: "terser",
    terserOptions: {
      ecma: 2020,
      module: true,
      toplevel: true,
      compress: { passes: 2, pure_getters: true },
      mangle: { toplevel: true },
      format: { comments: false, ecma: 2020 },
    },
  },
  test: {
    environment: "jsdom",
    include: ["core/**/*.test.ts", "core/**/*.test.tsx", "views/**/*.test.tsx", "tests/**/*.test.ts", "tests/**/*.test.tsx"],
  },
} as any);
