/*
 * Builds and sends the messaging service's SOAP 1.1 calls and reads their answers. A client first
 * fetches the service description from the base address plus "NorixWechartInterface.asmx?WSDL",
 * and ReadWsdl takes the endpoint and target namespace from it; every later call reuses that
 * cached result. Each operation wraps its escaped parameters in an envelope whose default
 * namespace is the target namespace. It posts the envelope to the endpoint with a SOAPAction
 * header, and ReadSoapResponse turns the reply into a TSoapResult. Elements are matched by local
 * name, so any namespace prefix is accepted.
 */
#include "messaging/WeiXinClient.h"

#include <pugixml.hpp>
#include <string_view>

#include "base/Base64.h"
#include "base/FileUtil.h"
#include "base/XmlText.h"
#include "service/Notifier.h"

namespace norix {

namespace {

// Compared with the WSDL's service and port "name" attributes exactly, case included.
constexpr const char* kService = "NorixWechartInterface";
constexpr const char* kPort = "NorixWechartInterfaceSoap";

// Drops a namespace prefix: "soap:address" gives "address", and a name without a colon comes back
// whole. The view points into the node's name, so it is valid only while the document lives.
std::string_view LocalName(const char* name) {
    const std::string_view n = name;
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Searches the descendants of `from` depth-first, not `from` itself, for the first element whose
// local name matches. It returns a null node, which tests false, when none does.
pugi::xml_node FindLocal(const pugi::xml_node& from, std::string_view local) {
    return from.find_node([&](const pugi::xml_node& n) {
        return n.type() == pugi::node_element && LocalName(n.name()) == local;
    });
}

// The namespace is escaped, but `operation` and the already built `parameters` go in as they are.
// Declaring the namespace as the default on the operation element puts every parameter element in
// it too.
std::string Envelope(const std::string& operation, const std::string& ns, const std::string& parameters) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" +
           operation + " xmlns=\"" + XmlEscape(ns) + "\">" + parameters + "</" + operation +
           "></soap:Body></soap:Envelope>";
}

// Only the value is escaped, so `name` must already be a valid element name.
std::string Parameter(const char* name, const std::string& value) {
    return std::string("<") + name + ">" + XmlEscape(value) + "</" + name + ">";
}

} // namespace

std::optional<TWsdlInfo> ReadWsdl(const std::string& wsdl) {
    pugi::xml_document doc;
    if (!doc.load_buffer(wsdl.data(), wsdl.size())) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    TWsdlInfo info;
    info.targetNamespace = root.attribute("targetNamespace").value();
    pugi::xml_node address;
    // Starts at the first "service" element in document order and walks its following siblings,
    // skipping those with another local name or service name. Within a matching service the last
    // port named kPort decides the address, and the loop stops once an address is set.
    for (pugi::xml_node service = FindLocal(root, "service"); service && !address;
         service = service.next_sibling()) {
        if (LocalName(service.name()) != "service" ||
            std::string_view(service.attribute("name").value()) != kService)
            continue;
        for (pugi::xml_node port : service.children())
            if (LocalName(port.name()) == "port" && std::string_view(port.attribute("name").value()) == kPort)
                address = FindLocal(port, "address");
    }
    // When no named service and port matched, the fallback is the first "port" element anywhere
    // and the first "address" below it, whatever its binding.
    if (!address) {
        const pugi::xml_node port = FindLocal(root, "port");
        if (port) address = FindLocal(port, "address");
    }
    if (address) info.endpoint = address.attribute("location").value();
    // A missing location or targetNamespace makes the whole description unusable, so neither half
    // is returned alone.
    if (info.endpoint.empty() || info.targetNamespace.empty()) return std::nullopt;
    return info;
}

std::string GetWechatDataEnvelope(const std::string& ns, const std::string& id) {
    return Envelope("GetWechatData", ns, Parameter("id", id));
}

std::string SetWechatDataEnvelope(const std::string& ns, const std::string& wechat, const std::string& stype,
                                  const std::string& search, const std::string& stauts,
                                  const std::string& report, const std::string& id) {
    // Parameters go in the service's order; only `report` is base64-encoded, the rest are sent as
    // escaped text.
    return Envelope("SetWechatData", ns,
                    Parameter("wechat", wechat) + Parameter("stype", stype) + Parameter("search", search) +
                        Parameter("stauts", stauts) + Parameter("report", Base64(report)) +
                        Parameter("id", id));
}

TSoapResult ReadSoapResponse(const std::string& response, const std::string& operation) {
    TSoapResult out;
    pugi::xml_document doc;
    if (!doc.load_buffer(response.data(), response.size())) {
        out.error = "the messaging service did not answer with a SOAP envelope";
        return out;
    }
    // Checked before the result, so a fault answer keeps its faultstring even when it came with a
    // non-200 status.
    if (const pugi::xml_node fault = FindLocal(doc, "Fault")) {
        // A fault without words must still read as a failure to the user.
        out.error = FindLocal(fault, "faultstring").text().get();
        if (out.error.empty()) out.error = "SOAP fault";
        return out;
    }
    // A Response element without a Result still counts as success, with empty result text; only
    // when both are absent is it an error.
    const pugi::xml_node result = FindLocal(doc, operation + "Result");
    if (!result && !FindLocal(doc, operation + "Response")) {
        out.error = "the messaging service's answer lacks " + operation + "Response";
        return out;
    }
    out.ok = true;
    if (result) out.result = result.text().get();
    return out;
}

// Copies the layer's settings into a new shared const layer and takes its base address as given.
TWeiXinClient::TWeiXinClient(const TRequestLayer& layer)
    : m_layer(std::make_shared<const TRequestLayer>(layer)), m_base(layer.baseAddress()) {}

// The trailing slash is added before the base is stored and the private layer is set up, so the
// WSDL address built in describe joins correctly.
TWeiXinClient::TWeiXinClient(std::string baseAddress) : m_base(WithTrailingSlash(std::move(baseAddress))) {
    auto layer = std::make_shared<TRequestLayer>();
    layer->setBaseAddress(m_base);
    m_layer = layer;
}

bool TWeiXinClient::describe(std::string& error) {
    // Cached after the first success; a failure leaves m_wsdl empty, so the next call tries again.
    if (m_wsdl) return true;
    const TRequestResult got =
        m_layer->exchange(m_base + "NorixWechartInterface.asmx?WSDL", nullptr, {}, m_timeoutMs);
    // A transport failure reports the layer's error text, and a reply with another status, e.g.
    // 404, reports "HTTP 404".
    if (!got.ok || got.status != 200) {
        error = got.ok ? "HTTP " + std::to_string(got.status) : got.error;
        return false;
    }
    m_wsdl = ReadWsdl(got.answer);
    if (!m_wsdl) error = "the messaging service's description names no endpoint or namespace";
    return m_wsdl.has_value();
}

TSoapResult TWeiXinClient::call(const std::string& operation, const std::string& envelope) {
    TSoapResult out;
    if (!describe(out.error)) return out;
    // The SOAPAction is the target namespace followed directly by the operation name, with no
    // separator added.
    const std::vector<std::string> headers = {"Content-Type: text/xml; charset=utf-8",
                                              "SOAPAction: \"" + m_wsdl->targetNamespace + operation + "\""};
    const TRequestResult got = m_layer->exchange(m_wsdl->endpoint, &envelope, headers, m_timeoutMs);
    if (!got.ok) {
        out.error = got.error;
        return out;
    }
    // The reply is parsed before its status is checked, so a fault keeps its text; a non-200 reply
    // without a fault becomes "HTTP n".
    out = ReadSoapResponse(got.answer, operation);
    if (out.ok && got.status != 200) {
        out.ok = false;
        out.error = "HTTP " + std::to_string(got.status);
    }
    return out;
}

TSoapResult TWeiXinClient::GetWechatData(const std::string& id) {
    std::string error;
    // describe runs here to get the namespace for the envelope; the second run inside call returns
    // at once from the cache.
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

bool TWeiXinClient::SendReport(const std::string& path, const std::string& subjectName, TNotifier& notifier) {
    // An unreadable file is reported without contacting the service; wechat, stype and search are
    // sent empty.
    const auto bytes = ReadFileBytes(path);
    TSoapResult sent;
    if (!bytes)
        sent.error = "cannot read " + path;
    else
        sent = SetWechatData("", "", "", "1", *bytes, subjectName);
    // Only failures are shown; the result text of a success is dropped.
    if (!sent.ok) notifier.notice(sent.error);
    return sent.ok;
}

} // namespace norix
