#pragma once
// The host's home folder (--home, by default $XDG_DATA_HOME/yvhost): it stands for the
// host's installation folder, so it holds
//   Apps/          the installed apps, one folder each
//   AppInstaller   a link to the installer beside the program
//   installation   the apps that were active when the host last ran
//   yvhost.log     log lines and usage records
// The app manager finds Apps/ and the installer beside the host executable, so the host
// reports its executable as <home>/yvhost.
#include <set>
#include <string>

namespace yvhost {

class HomeFolder {
 public:
  // $XDG_DATA_HOME/yvhost, else $HOME/.local/share/yvhost; empty when neither is set.
  static std::string defaultPath();

  // Makes the folder (and its parents) and Apps/, and links the installer. HostError when
  // that fails.
  explicit HomeFolder(const std::string& path);

  const std::string& path() const noexcept { return path_; }
  std::string appsFolder() const { return path_ + "/Apps"; }
  std::string hostExecutable() const { return path_ + "/yvhost"; }
  std::string logFile() const { return path_ + "/yvhost.log"; }
  std::string installationFile() const { return path_ + "/installation"; }

  // The active apps of the installation file (none when there is no file). HostError for
  // a file that is damaged (its checksum does not match) or not one of ours.
  std::set<std::string> readActiveApps() const;
  // Writes the file anew (complete or not at all). HostError when that fails.
  void writeActiveApps(const std::set<std::string>& names) const;

 private:
  void linkInstaller() const;

  std::string path_;
};

}  // namespace yvhost
