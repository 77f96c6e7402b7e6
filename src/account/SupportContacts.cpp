/*
 * Derives the web site and forum from the service address and fills in the fixed hotline and two
 * mailboxes; feedback goes to the first mailbox.
 */
#include "account/SupportContacts.h"

#include "service/SiteAddresses.h"

namespace norix {

TSupportContacts TSupportContacts::For(const std::string& baseAddress) {
    TSupportContacts c;
    c.webSite = WebSiteAddress(baseAddress);
    c.forum = baseAddress + "forum/";
    c.telephone = "400-000-0000";
    c.mailboxes = {"support@norix.example", "service@norix.example"};
    return c;
}

} // namespace norix
