#include "CliContext.h"

#include <iostream>

#include "base/BlockingRunner.h"
#include "base/Text.h"

namespace norix::cli {

namespace {

// A box's text may span lines; on the terminal it stays one message line, like every other.
void SayOnTerminal(const std::string& text) {
    std::string line = ReplaceAll(text, "\r\n", " ");
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::cerr << "norix-cli: " << line << "\n";
}

} // namespace

void TTerminalNotifier::notice(const std::string& text) {
    SayOnTerminal(text);
}
void TTerminalNotifier::message(const std::string& text) {
    SayOnTerminal(text);
}
TNotifier::Answer TTerminalNotifier::question(const std::string& text) {
    SayOnTerminal(text + " (no answer possible here: Cancel)");
    return Answer::Cancel;
}
void TTerminalNotifier::error(const std::string& text) {
    ++m_errors;
    SayOnTerminal(text);
}
bool TTerminalNotifier::openExternal(const std::string&) {
    // The commands print what they wrote on standard output; saying it again would be noise.
    return false;
}

TCliContext::TCliContext(const TStartupValues& values)
    : session(values.appDir, values.diagnosticMode, values.baseAddress, notifier) {
    session.layer().loadProxySettings(session.settings());
    session.layer().loadRetryLimit(session.settings());
}

std::unique_ptr<TCliContext> TCliContext::Create(const std::string& appDir) {
    return std::make_unique<TCliContext>(ReadStartupValues(appDir));
}

bool TCliContext::signIn(const std::string* user, const std::string* password) {
    TUserService& users = session.users();
    users.reset();
    TCredentials credentials;
    if (user)
        credentials = {*user, password ? *password : std::string()};
    else if (auto ip = users.ipSignIn(); ip && !ip->userName.empty())
        credentials = {ip->userName, ip->userPass};
    else
        credentials = session.savedCredentials();
    switch (session.signIn(InlineRunner(), credentials.userName, credentials.password)) {
    case TSignIn::NoAnswer:
        std::cerr << "norix-cli: the service did not answer the sign-in request ("
                  << session.layer().baseAddress() << ")\n";
        return false;
    case TSignIn::Refused:
        std::cerr << "norix-cli: " << kSignInRefused << "\n";
        return false;
    case TSignIn::SignedIn:
        break;
    }
    return true;
}

} // namespace norix::cli
