/*
 * Builds and owns the services of one run and offers the sign-in that records its success. Members
 * are initialised in declaration order, so the settings, log and error reporter exist before the
 * constructor body creates the layer's dependants.
 */
#include "service/Session.h"

#include "base/CredentialCipher.h"
#include "service/Startup.h"

namespace norix {

TSession::TSession(std::string appDir, int diagnosticMode, std::string baseAddress, TNotifier& notifier)
    : m_appDir(std::move(appDir)), m_diagnosticMode(diagnosticMode), m_baseAddress(std::move(baseAddress)),
      m_notifier(notifier), m_settings(m_appDir + "system.ini"), m_log(m_appDir, diagnosticMode),
      m_errors(m_notifier, m_log), m_layer(std::make_unique<TRequestLayer>()) {
    // The base address is set before the data interface and user service are built on the layer.
    m_layer->setBaseAddress(m_baseAddress);
    m_data = std::make_unique<TDataInterface>(*m_layer, m_log);
    m_users = std::make_unique<TUserService>(*m_layer, m_notifier);
}

std::string TSession::credentialKey() const {
    return CredentialKeyText(m_settings);
}

// Both stored fields are deciphered with the same key text, read once.
TCredentials TSession::savedCredentials() const {
    const std::string key = credentialKey();
    return {TCredentialCipher::Decrypt(m_settings.read("IsShow", "UserName"), key),
            TCredentialCipher::Decrypt(m_settings.read("IsShow", "PassWord"), key)};
}

TSignIn TSession::signIn(TBlockingRunner& runner, const std::string& name, const std::string& password) {
    const TSignIn outcome = SignIn(*m_users, runner, name, password);
    // Only success changes the flag; a failed sign-in leaves an earlier true value in place.
    if (outcome == TSignIn::SignedIn) signedIn = true;
    return outcome;
}

} // namespace norix
