// Lint rules for the interface, the tools, the end-to-end tests, the benchmarks and the config
// files: the TypeScript recommended rules, and in the interface the two rules of hooks (called
// only from components and hooks, in the same order; effects and callbacks list what they read).
// The plugin's React Compiler rules are left out: the interface is not built with the compiler.
// In the interface's components, no literal text reaches the user: JSX text and the texts of
// user-facing props (placeholder, title, aria-label, alt, label and the like) go through t().
// Types are checked by tsc (scripts/test.sh). Run: npx eslint .
import { createRequire } from "node:module";
import i18next from "eslint-plugin-i18next";
import reactHooks from "eslint-plugin-react-hooks";
import tseslint from "typescript-eslint";

// The literal-text rule's own defaults, for the words it lets through (digits and punctuation,
// upper-case codes, HTML entities, emoji), to which the product's wordmark is added.
const i18nextDefaults = createRequire(import.meta.url)("eslint-plugin-i18next/lib/options/defaults.js");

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
  {
    files: ["ui/**/*.tsx"],
    // Fixed Spanish texts in every language: the player bar's button titles and the theory
    // editor's texts.
    ignores: ["ui/**/*.test.tsx", "ui/player/PlayerBar.tsx", "ui/catalogue/TheoryEditModal.tsx"],
    plugins: { i18next },
    rules: {
      // Checked: text between tags, string literals written inside JSX (a child `{'…'}`, either
      // side of a condition) and in the listed props. Not checked: comparisons, arguments of
      // calls (t() and the icon helpers), object members (style), other props (className,
      // data-testid, type...), texts of only digits and punctuation, the product's wordmark.
      "i18next/no-literal-string": [
        "error",
        {
          mode: "jsx-only",
          callees: { exclude: [".*"] },
          "object-properties": { exclude: [".*"] },
          words: { exclude: [...i18nextDefaults.words.exclude, "Kir Tavelin", "Desktop"] },
          "jsx-attributes": {
            include: [
              "placeholder",
              "title",
              "alt",
              "label",
              "aria-label",
              "aria-description",
              "aria-placeholder",
              "aria-roledescription",
              "aria-valuetext",
              "message",
              "[a-z][a-zA-Z]*(Label|Title|Text|Placeholder|Message)",
            ],
          },
        },
      ],
    },
  },
);
