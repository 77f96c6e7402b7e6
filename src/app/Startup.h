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
/// The folder NORIX_HOME names (with a trailing "/"), else the executable's folder.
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
