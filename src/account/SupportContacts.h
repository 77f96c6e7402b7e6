#pragma once
// How users reach the people behind the service: the addresses and numbers the
// account mail lists and the mailbox that feedback goes to.

#include <string>
#include <vector>

namespace norix {

struct TSupportContacts {
    std::string webSite;                ///< the product's web site
    std::string forum;                  ///< the user forum
    std::string telephone;              ///< the support hotline
    std::vector<std::string> mailboxes; ///< support mailboxes; the first one receives feedback

    /// The contacts for the service at `baseAddress` (ends with "/"): the site and forum
    /// live beside the service, telephone and mailboxes are the operator's.
    static TSupportContacts For(const std::string& baseAddress);
};

} // namespace norix
