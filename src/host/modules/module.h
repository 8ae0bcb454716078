#pragma once

#include <string>

#include "run/host_error.h"

namespace tatitati {

// A module that is there but cannot be trusted or used: planted where others may write, owned
// by another user, or damaged (cut short, not a module, without its entry). Its message is the
// one line to show; no other place is tried.
class ModuleRefused : public HostError {
 public:
  using HostError::HostError;
};

// Opens one of the program's own modules (a shared object of the program's, opened only when
// what it does is wanted, so that its libraries do not slow every start) and returns the
// address of its entry. An installed program (one with a ../lib/tatitati/ beside its folder)
// looks only there; a program in its build tree (its folder within the folder of
// `build_path`, where the build put the module; empty for none) only at `build_path`; any
// other only in ../lib/tatitati/. The module and its folder must belong to root or to the
// user, and be writable by no one else; the file is checked whole against its ELF headers
// before it is mapped. Throws ModuleRefused for a module that is there but refused, and
// HostError when it is missing or a library it needs is.
void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path);

// The same for a module described as `Module` (its file kFile, and its one entry kEntry, of
// the function type Entry): its entry, of that type.
template <typename Module>
typename Module::Entry* LoadModule(const std::string& build_path) {
  return reinterpret_cast<typename Module::Entry*>(
      LoadModuleEntry(Module::kFile, Module::kEntry, build_path));
}

}  // namespace tatitati
