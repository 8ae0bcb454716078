#pragma once

#include <string>

namespace tatitati {

// Opens one of the program's own modules (a shared object of the program's, opened only when
// what it does is wanted, so that its libraries do not slow every start) and returns the
// address of its entry. The module is looked for beside the program (a build tree), in
// ../lib/tatitati/ relative to the program's folder (an installed program, wherever it was
// installed) and at `build_path` (where the build put it, for tests in folders of their own;
// empty for none). Throws HostError naming each place tried and why it failed.
void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path);

}  // namespace tatitati
