#pragma once
// The diagnostic log "log.txt" of the application directory: entries only in
// diagnostic mode, one line each, "[yyyy-MM-dd hh:mm:ss]TAG:MESSAGE", GB18030.

#include <string>

namespace norix {

class TDiagLog {
public:
    /// `appDir` ends with "/"; `diagnosticMode` 1 switches logging on.
    TDiagLog(std::string appDir, int diagnosticMode);

    bool enabled() const { return m_mode == 1; }
    std::string path() const { return m_appDir + "log.txt"; }

    /// Appends one entry in diagnostic mode. Returns false when the file could not be
    /// written; the caller's own error then stays the one reported.
    bool log(const std::string& tag, const std::string& message) const;
    /// Deletes log.txt (done once when the main window is created).
    void clear() const;

private:
    std::string m_appDir;
    int m_mode;
};

} // namespace norix
