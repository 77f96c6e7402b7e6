#include "CliContext.h"

#include <iostream>

#include "base/BlockingRunner.h"
#include "base/CredentialCipher.h"
#include "base/Text.h"
#include "service/SignIn.h"
#include "service/Startup.h"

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

std::unique_ptr<TCliContext> TCliContext::Create(const std::string& appDir) {
    auto ctx = std::make_unique<TCliContext>();
    TStartupValues v = ReadStartupValues(appDir);
    ctx->appDir = v.appDir;
    ctx->diagnosticMode = v.diagnosticMode;
    ctx->settings = std::make_unique<TSettings>(appDir + "system.ini");
    ctx->layer = std::make_unique<TRequestLayer>();
    ctx->layer->setBaseAddress(v.baseAddress);
    ctx->layer->loadProxySettings(*ctx->settings);
    ctx->layer->loadRetryLimit(*ctx->settings);
    ctx->notifier = std::make_unique<TTerminalNotifier>();
    ctx->log = std::make_unique<TDiagLog>(appDir, v.diagnosticMode);
    ctx->data = std::make_unique<TDataInterface>(*ctx->layer, *ctx->log);
    ctx->users = std::make_unique<TUserService>(*ctx->layer, *ctx->notifier);
    ctx->pool = std::make_unique<TTaskPool>();
    return ctx;
}

bool TCliContext::signIn(const std::string* user, const std::string* password) {
    users->reset();
    std::string name, pass;
    if (user) {
        name = *user;
        pass = password ? *password : std::string();
    } else if (auto ip = users->ipSignIn(); ip && !ip->userName.empty()) {
        name = ip->userName;
        pass = ip->userPass;
    } else {
        std::string key = CredentialKeyText(*settings);
        name = TCredentialCipher::Decrypt(settings->read("IsShow", "UserName"), key);
        pass = TCredentialCipher::Decrypt(settings->read("IsShow", "PassWord"), key);
    }
    switch (SignIn(*users, InlineRunner(), name, pass)) {
    case TSignIn::NoAnswer:
        std::cerr << "norix-cli: the service did not answer the sign-in request (" << layer->baseAddress()
                  << ")\n";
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
