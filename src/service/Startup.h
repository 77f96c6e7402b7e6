#pragma once
// The start-up values read before any window exists: application directory,
// diagnostic mode and service base address.

#include <string>

namespace norix {

struct TStartupValues {
    std::string appDir;      ///< ends with "/", empty when the folder does not exist
    int diagnosticMode = 0;  ///< key Debug of section IsShow
    std::string baseAddress; ///< ends with "/"; empty means no usable address
};

/// The folder part of `exePath`, trimmed, with a trailing "/" when it exists, else "".
std::string ApplicationDirectory(const std::string& exePath);
/// The folder of the running executable.
std::string ExecutablePath();
/// The shipped folder of an installed program: PREFIX/share/norix/ when `exeDir` is
/// PREFIX/bin/ and that folder exists; "" for a build tree.
std::string InstalledDataDirectory(const std::string& exeDir);
/// The user's own folder of an installed program: $XDG_DATA_HOME/norix/, else
/// $HOME/.local/share/norix/; "" when neither is set.
std::string UserDataDirectory();
/// Creates `user` from `shipped` and copies what `shipped` has and `user` lacks, never
/// replacing a file there (settings, downloaded templates, the log); false with the reason.
bool CopyShippedFiles(const std::string& shipped, const std::string& user, std::string* error = nullptr);
/// The folder NORIX_HOME names (with a trailing "/"); else, for an installed program, the
/// user's own folder, filled from the shipped one (nothing is ever written beside an
/// installed executable); else the executable's folder.
std::string DefaultApplicationDirectory();
/// Base address from the diagnostic mode and the stored interfaceURLStr.
std::string ServiceBaseAddress(int diagnosticMode, const std::string& interfaceURLStr);
class TSettings;

/// The key text of the credential cipher: setting CredentialKey of section IsShow,
/// "KOPLU" when absent.
std::string CredentialKeyText(const TSettings& settings);

/// Reads Debug and interfaceURLStr from appDir + "system.ini".
TStartupValues ReadStartupValues(const std::string& appDir);

} // namespace norix
