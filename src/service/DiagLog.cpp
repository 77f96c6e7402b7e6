#include "service/DiagLog.h"

#include <cstdio>
#include <ctime>

#include "base/Text.h"

namespace norix {

TDiagLog::TDiagLog(std::string appDir, int diagnosticMode)
    : m_appDir(std::move(appDir)), m_mode(diagnosticMode) {}

bool TDiagLog::log(const std::string& tag, const std::string& message) const {
    if (!enabled()) return true;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d %H:%M:%S]", &tm);
    std::string line = Utf8ToGb18030(std::string(stamp) + tag + ":" + message) + "\r\n";
    // Appending is the log's nature: a torn last line is acceptable, losing the
    // caller's own error is not, so a failure here is only reported back.
    FILE* f = std::fopen(path().c_str(), "ab");
    if (!f) return false;
    bool ok = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

void TDiagLog::clear() const {
    std::remove(path().c_str());
}

} // namespace norix
