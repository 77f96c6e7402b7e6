/*
 * Runs the sign-in request and then, only after success, the group request, each blocking through
 * the runner.
 */
#include "service/SignIn.h"

#include "base/BlockingRunner.h"
#include "service/UserService.h"

namespace norix {

TSignIn SignIn(TUserService& users, TBlockingRunner& runner, const std::string& name,
               const std::string& password) {
    TSignIn outcome = TSignIn::NoAnswer;
    runner.run([&] { outcome = users.signIn(name, password); });
    if (outcome != TSignIn::SignedIn) return outcome;
    // Read after the first run has returned, so it holds the regid the sign-in answer filled in.
    const int regid = users.user().regid;
    runner.run([&] { users.readGroup(regid); });
    // The group request's result is not checked; the outcome stays SignedIn.
    return TSignIn::SignedIn;
}

} // namespace norix
