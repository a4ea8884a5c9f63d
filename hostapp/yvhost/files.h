#pragma once
// Checks of the files a command is given, before anything is done with them: each throws
// HostError with one sentence that names the file.
#include <string>

namespace yvhost {

// `what` says what the command does with it ("import", "open the workspace").
void requireReadableFile(const std::string& path, const std::string& what);
void requireFolder(const std::string& path, const std::string& what);
// A file the command is to write: its folder exists and is writable, and it is no folder.
void requireWritableFile(const std::string& path, const std::string& what);

// "png", "jpg" or "bmp" for an image file name of that format (.jpeg too, in any case),
// empty for another name.
std::string imageFormatOf(const std::string& path);

// The full path of a path given on the command line: the host and its installer work in
// other folders than the caller's.
std::string absolutePath(const std::string& path);

}  // namespace yvhost
