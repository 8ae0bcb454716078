// Prettier's formatting of the project's JavaScript (tools/lint/check-js), close to the C++'s
// style: 100 columns, 2 spaces.
module.exports = {
  printWidth: 100,
  singleQuote: true,
  bracketSpacing: false,
};
