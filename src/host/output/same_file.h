#pragma once

#include <string>

namespace tatitati {

// Whether two names of outputs stand for one file: by device and inode where both exist (a
// hard link, a link, "-" and /dev/stdout alike), else by the absolute, lexically normal path,
// its folder's links resolved (x.mkv and ./x.mkv, before either is made).
bool SameFile(const std::string& a, const std::string& b);

// The file a name stands for, for comparing: its folder's absolute, resolved path and its own
// name ("-" is /dev/stdout's).
std::string NormalPath(const std::string& name);

}  // namespace tatitati
