// ESLint's recommended checks over the project's JavaScript (tools/lint/check-js installs
// ESLint and runs it).
const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  js.configs.recommended,
  {
    files: ['**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'script',
      globals: {...globals.browser, ...globals.node},
    },
    rules: {
      // A catch that only needs to know that something failed names what it caught all the same.
      'no-unused-vars': ['error', {caughtErrors: 'none'}],
      // A test's own `open` or `crypto` is not the browser's, which it never uses.
      'no-redeclare': ['error', {builtinGlobals: false}],
      // A catch that has nothing to do (storage refused, say) is left empty on purpose.
      'no-empty': ['error', {allowEmptyCatch: true}],
    },
  },
  {
    // The page tests' functions that run inside the page use what the tests put there.
    files: ['tests/web/*.js'],
    languageOptions: {globals: {locks: 'writable', longestTask: 'writable'}},
  },
  {
    files: ['web/inspect_worker.js'],
    languageOptions: {globals: {...globals.worker, TatitatiInspector: 'readonly'}},
  },
  {
    // The page's scripts are joined into one, in front of the module's own (Emscripten's
    // Module and HEAPU8): each defines one object that the others, or the module, use.
    files: ['web/*.js'],
    languageOptions: {
      globals: {
        Module: 'writable',
        HEAPU8: 'readonly',
        TatitatiInspector: 'readonly',
        tatitatiAddress: 'writable',
        tatitatiPage: 'writable',
        tatitatiStatus: 'writable',
        tatitatiPicture: 'writable',
        tatitatiEmbed: 'writable',
        tatitatiControls: 'writable',
        tatitatiKeys: 'writable',
        tatitatiAccess: 'writable',
        tatitatiFlash: 'writable',
        tatitatiInspect: 'writable',
        tatitatiOneFile: 'writable',
      },
    },
    rules: {
      'no-unused-vars': [
        'error',
        {caughtErrors: 'none', varsIgnorePattern: '^(tatitati[A-Z]|Module$)'},
      ],
    },
  },
];
