#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/host_error.h"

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
// other only in ../lib/tatitati/. The module and every folder from / down to it must belong to
// root or to the user, and be writable by no one else (a folder with the sticky bit aside), each
// checked on the descriptor it is opened as, without following a link; the module is read once
// from its descriptor, checked whole against its ELF headers and its sum (kModuleSumSection)
// before it is mapped, and that descriptor is loaded (/proc/self/fd/N), never its name again.
// Throws ModuleRefused for a module that is there but refused, and HostError when it is missing or
// a library it needs is.
void* LoadModuleEntry(const std::string& file, const char* entry, const std::string& build_path);

// Where the build stores a module's sum (ModuleChecksum), 4 bytes, little-endian: a section the
// loader does not map and `strip` keeps.
inline constexpr const char* kModuleSumSection = ".tatitati.sum";

// The sum of a module's file `bytes` that the build stores in it and the program checks before
// the module is mapped: CRC-32 of its ELF header (without the section headers' place and
// number, which stripping and the sum's own section change) and of every segment the loader
// maps. With `stored`, also the sum the file holds, there. Nothing when the headers do not hold
// together (or, with `stored`, hold no sum).
std::optional<uint32_t> ModuleChecksum(const std::vector<uint8_t>& bytes, uint32_t* stored);

// The same for a module described as `Module` (its file kFile, and its one entry kEntry, of
// the function type Entry): its entry, of that type.
template <typename Module>
typename Module::Entry* LoadModule(const std::string& build_path) {
  return reinterpret_cast<typename Module::Entry*>(
      LoadModuleEntry(Module::kFile, Module::kEntry, build_path));
}

}  // namespace tatitati
