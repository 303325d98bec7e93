// Lint rules for the interface, the tools, the end-to-end tests, the benchmarks and the config
// files: the TypeScript recommended rules, and in the interface the two rules of hooks (called
// only from components and hooks, in the same order; effects and callbacks list what they read).
// The plugin's React Compiler rules are left out: the interface is not built with the compiler.
// Types are checked by tsc (scripts/test.sh). Run: npx eslint .
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "build*/", "node_modules/", "ui/public/", "tests/e2e/screenshots/"] },
  {
    files: ["ui/**/*.{ts,tsx}", "tools/**/*.ts", "tests/e2e/**/*.ts", "bench/**/*.ts", "*.config.ts"],
    extends: [tseslint.configs.recommended],
    rules: {
      // A leading underscore marks what is deliberately left unread (a parameter kept for its
      // position, a member taken out of an object by destructuring).
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", destructuredArrayIgnorePattern: "^_" },
      ],
    },
  },
  {
    files: ["ui/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
);
