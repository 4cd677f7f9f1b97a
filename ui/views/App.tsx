// Placeholder root view until the bar and its panels land.
export function App() {
  return <main className="shell">Nebulark Companion</main>;
}
