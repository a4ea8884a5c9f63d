#pragma once
// Checks of the files a command is given, before anything is done with them: each throws
// HostError with one sentence that names the file.
#include <string>

namespace yvhost {

// `what` says what the command does with it ("import", "open the workspace").
void requireReadableFile(const std::string& path, const std::string& what);
void requireFolder(const std::string& path, const std::string& what);

// The full path of a path given on the command line: the host and its installer work in
// other folders than the caller's.
std::string absolutePath(const std::string& path);

}  // namespace yvhost
