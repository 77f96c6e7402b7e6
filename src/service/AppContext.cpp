#include "service/AppContext.h"

#include "service/Startup.h"

namespace norix {

TAppContext::TAppContext(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier,
                         TFileDialogs& dialogs, TPoster& poster, TBlockingRunner& runner)
    : m_appDir(std::move(appDir)), m_diagnosticMode(diagnosticMode), m_baseAddress(std::move(baseAddress)),
      m_notifier(notifier), m_dialogs(dialogs), m_poster(poster), m_runner(runner),
      m_settings(m_appDir + "system.ini"), m_log(m_appDir, diagnosticMode), m_errors(m_notifier, m_log),
      m_layer(std::make_unique<TRequestLayer>()) {
    m_layer->setBaseAddress(m_baseAddress);
    m_data = std::make_unique<TDataInterface>(*m_layer, m_log);
    m_users = std::make_unique<TUserService>(*m_layer, m_notifier);
}

std::string TAppContext::credentialKey() const {
    return CredentialKeyText(m_settings);
}

std::string TAppContext::titlePicturePath() const {
    return imagePath(m_settings.readText("option", "bg", "title.jpg"));
}

} // namespace norix
