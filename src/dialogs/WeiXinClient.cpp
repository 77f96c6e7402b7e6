/*
 * Talks SOAP over HTTP to the messaging service's ASMX interface, using libcurl and pugixml. A
 * client first fetches the service description once and reads the endpoint address and target
 * namespace from it. It then builds each request envelope from escaped parameters and posts it
 * with a SOAPAction made of the namespace plus the operation name. The answer yields either the
 * operation's Result element or a fault. Failures at every stage come back as text in TSoapResult
 * rather than as exceptions, and SendReport passes them on to the notifier.
 */
#include "dialogs/WeiXinClient.h"

#include <curl/curl.h>
#include <pugixml.hpp>
#include <string_view>

#include "app/FileUtil.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// These are the service and port names looked for in the description; a description without them
// falls back to its first port.
constexpr const char* kService = "NorixWechartInterface";
constexpr const char* kPort = "NorixWechartInterfaceSoap";

// Strips a namespace prefix, so soap:address and soap12:address both give address; a name without
// a colon comes back whole.
std::string_view LocalName(const char* name) {
    const std::string_view n = name;
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Searches the descendants of from, not from itself, depth-first for the first element with that
// local name, whatever its prefix; the result is an empty node when none matches.
pugi::xml_node FindLocal(const pugi::xml_node& from, std::string_view local) {
    return from.find_node([&](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && LocalName(n.name()) == local;
    });
}

// Escapes the four XML specials byte by byte; every other byte, including those of multi-byte
// sequences, is copied unchanged.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// operation is spliced in unescaped, so it must be a plain element name, and parameters must
// already be escaped XML, as Parameter produces.
std::string Envelope(const std::string& operation, const std::string& ns, const std::string& parameters) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           operation + " xmlns=\"" + Escape(ns) + "\">" + parameters + "</" + operation +
           "></soap:Body></soap:Envelope>";
}

// Wraps an escaped value in an element called name; for example, id with value a<b gives
// <id>a&lt;b</id>.
std::string Parameter(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + Escape(value) + "</" + name + ">";
}

// This is the libcurl write callback that appends each received chunk to the std::string given as
// WRITEDATA. Returning less than size*count would make libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// ok means the transfer itself worked, and status is then the HTTP code, which callers still
// check; error holds libcurl's text when ok is false.
struct THttpAnswer {
    bool ok = false;
    long status = 0;
    std::string body;
    std::string error;
};

// With body null the request is a plain GET, otherwise a SOAP POST of body. Each call uses its own
// easy handle and frees it, with the header list, before returning.
THttpAnswer Exchange(const std::string& url, const std::string* body, const std::string& soapAction,
                     long timeoutMs) {
    THttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "curl_easy_init failed";
        return answer;
    }
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY, ""); // proxy variables must not redirect the call
    // Keeps libcurl from using signals for its timeouts, which matters when transfers run on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (body) {
        headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, ("SOAPAction: \"" + soapAction + "\"").c_str());
        // An empty Expect header stops libcurl from sending Expect: 100-continue and pausing
        // before it posts larger bodies.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform
        // returns; the caller's string does.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    const CURLcode rc = curl_easy_perform(curl);
    // The code is read even after a failure and stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    if (rc != CURLE_OK)
        answer.error = curl_easy_strerror(rc);
    else
        answer.ok = true;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return answer;
}

} // namespace

// Parses a WSDL text. It looks for the service named kService and, inside it, the port named
// kPort, taking that port's first address descendant; failing that, it uses the first port
// anywhere. It returns nullopt when the text is not XML or when either the endpoint or
// targetNamespace comes out empty.
std::optional<TWsdlInfo> ReadWsdl(const std::string& wsdl) {
    pugi::xml_document doc;
    if (!doc.load_buffer(wsdl.data(), wsdl.size())) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    TWsdlInfo info;
    info.targetNamespace = root.attribute("targetNamespace").value();
    pugi::xml_node address;
    // The loop starts at the first service element found and walks its following siblings,
    // skipping any that is not the named service. It stops as soon as an address is set.
    for (pugi::xml_node service = FindLocal(root, "service"); service && !address;
         service = service.next_sibling()) {
        if (LocalName(service.name()) != "service" ||
            std::string_view(service.attribute("name").value()) != kService)
            continue;
        for (pugi::xml_node port : service.children())
            if (LocalName(port.name()) == "port" && std::string_view(port.attribute("name").value()) == kPort)
                address = FindLocal(port, "address");
    }
    if (!address) {
        const pugi::xml_node port = FindLocal(root, "port");
        if (port) address = FindLocal(port, "address");
    }
    if (address) info.endpoint = address.attribute("location").value();
    if (info.endpoint.empty() || info.targetNamespace.empty()) return std::nullopt;
    return info;
}

// Standard Base64 with = padding. Each full 3-byte group gives 4 characters, and a tail of 1 or 2
// bytes gives 4 more ending in == or =. For example, 4 input bytes give 8 characters ending in ==,
// matching the reserve of (4+2)/3*4 = 8.
std::string Base64(const std::string& bytes) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += table[v >> 18], out += table[(v >> 12) & 63], out += table[(v >> 6) & 63],
            out += table[v & 63];
    }
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += table[v >> 18], out += table[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string GetWechatDataEnvelope(const std::string& ns, const std::string& id) {
    return Envelope("GetWechatData", ns, Parameter("id", id));
}

// The report bytes travel Base64-encoded in the report element; all other values are sent as
// escaped text.
std::string SetWechatDataEnvelope(const std::string& ns, const std::string& wechat, const std::string& stype,
                                  const std::string& search, const std::string& stauts,
                                  const std::string& report, const std::string& id) {
    return Envelope("SetWechatData", ns,
                    Parameter("wechat", wechat) + Parameter("stype", stype) + Parameter("search", search) +
                        Parameter("stauts", stauts) + Parameter("report", Base64(report)) +
                        Parameter("id", id));
}

// A fault anywhere in the answer wins. Otherwise the answer succeeds when it has an
// <operation>Result element, whose text becomes result. An <operation>Response element alone also
// succeeds and leaves result empty.
TSoapResult ReadSoapResponse(const std::string& response, const std::string& operation) {
    TSoapResult out;
    pugi::xml_document doc;
    if (!doc.load_buffer(response.data(), response.size())) {
        out.error = "the messaging service did not answer with a SOAP envelope";
        return out;
    }
    if (const pugi::xml_node fault = FindLocal(doc, "Fault")) {
        // A fault without words must still read as a failure to the user.
        out.error = FindLocal(fault, "faultstring").text().get();
        if (out.error.empty()) out.error = "SOAP fault";
        return out;
    }
    const pugi::xml_node result = FindLocal(doc, operation + "Result");
    if (!result && !FindLocal(doc, operation + "Response")) {
        out.error = "the messaging service's answer lacks " + operation + "Response";
        return out;
    }
    out.ok = true;
    if (result) out.result = result.text().get();
    return out;
}

// The trailing slash lets describe() append the .asmx file name directly; an empty address stays
// empty.
TWeiXinClient::TWeiXinClient(std::string baseAddress) : m_base(std::move(baseAddress)) {
    if (!m_base.empty() && m_base.back() != '/') m_base += '/';
}

// Fetches and parses the description only until it first succeeds; the parsed result is then kept
// in m_wsdl for all later calls. A failure keeps nothing, so the next call tries again.
bool TWeiXinClient::describe(std::string& error) {
    if (m_wsdl) return true;
    const THttpAnswer got = Exchange(m_base + "NorixWechartInterface.asmx?WSDL", nullptr, "", m_timeoutMs);
    if (!got.ok || got.status != 200) {
        error = got.ok ? "HTTP " + std::to_string(got.status) : got.error;
        return false;
    }
    m_wsdl = ReadWsdl(got.body);
    if (!m_wsdl) error = "the messaging service's description names no endpoint or namespace";
    return m_wsdl.has_value();
}

// The SOAP answer is read before the status check, so a fault sent with an error status still
// reports its faultstring. A well-formed answer with a non-200 status still fails, reported as
// HTTP plus the code.
TSoapResult TWeiXinClient::call(const std::string& operation, const std::string& envelope) {
    TSoapResult out;
    if (!describe(out.error)) return out;
    const THttpAnswer got =
        Exchange(m_wsdl->endpoint, &envelope, m_wsdl->targetNamespace + operation, m_timeoutMs);
    if (!got.ok) {
        out.error = got.error;
        return out;
    }
    out = ReadSoapResponse(got.body, operation);
    if (out.ok && got.status != 200) {
        out.ok = false;
        out.error = "HTTP " + std::to_string(got.status);
    }
    return out;
}

// describe() runs first because the envelope needs the target namespace; the describe() inside
// call() then returns at once from m_wsdl.
TSoapResult TWeiXinClient::GetWechatData(const std::string& id) {
    std::string error;
    if (!describe(error)) return {false, "", error};
    return call("GetWechatData", GetWechatDataEnvelope(m_wsdl->targetNamespace, id));
}

TSoapResult TWeiXinClient::SetWechatData(const std::string& wechat, const std::string& stype,
                                         const std::string& search, const std::string& stauts,
                                         const std::string& report, const std::string& id) {
    std::string error;
    if (!describe(error)) return {false, "", error};
    return call("SetWechatData",
                SetWechatDataEnvelope(m_wsdl->targetNamespace, wechat, stype, search, stauts, report, id));
}

// Sends the file's bytes as the report, with stauts 1, subjectName as id and the other fields
// empty. Any failure, whether reading the file or from the service, is shown through notifier, and
// the return tells whether the service accepted the report.
bool TWeiXinClient::SendReport(const std::string& path, const std::string& subjectName, TNotifier& notifier) {
    const auto bytes = ReadFileBytes(path);
    TSoapResult sent;
    if (!bytes)
        sent.error = "cannot read " + path;
    else
        sent = SetWechatData("", "", "", "1", *bytes, subjectName);
    if (!sent.ok) notifier.notice(sent.error);
    return sent.ok;
}

} // namespace norix
