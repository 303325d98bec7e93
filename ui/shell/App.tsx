/** The application component. For now an empty frame; the start-up phases come with the shell. */
export function App() {
  return <div className="app-frame" data-testid="app-frame" />;
}
