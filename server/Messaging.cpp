// NorixWechartInterface.asmx: the messaging service's description and its two SOAP 1.1
// operations (document/literal), over the request queue of the store.

#include "Messaging.h"

#include "Accounts.h"
#include "Service.h"
#include "TextUtil.h"

#include <pugixml.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace norix::server {

namespace {

// messagingCall requires the root element to be in this namespace, and Envelope declares it for
// the `soap` prefix on replies.
constexpr const char* kSoapEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";

/// Raised for a call the service refuses; becomes a SOAP fault.
class TSoapFault : public std::runtime_error {
public:
    // `code` is the faultcode local part (Client, Server, VersionMismatch), which Fault prefixes
    // with "soap:".
    TSoapFault(std::string code, const std::string& message)
        : std::runtime_error(message), m_code(std::move(code)) {}
    const std::string& code() const { return m_code; }

private:
    std::string m_code;
};

// Drops any prefix: "soap:Body" gives "Body"; a name without a colon comes back whole.
std::string_view LocalName(std::string_view name) {
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

/// The namespace an element's name is in, from the declarations on it and its ancestors.
std::string NamespaceOf(const pugi::xml_node& element) {
    const std::string_view name = element.name();
    const size_t colon = name.find(':');
    // A prefixed name is looked up as `xmlns:prefix`, an unprefixed one as the default `xmlns`.
    // The nearest declaring ancestor wins, and the result is empty when none declares it.
    const std::string attribute =
        colon == std::string_view::npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node n = element; n; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(attribute.c_str())) return a.value();
    return {};
}

// Matches the first element child by local name only, ignoring prefix and namespace; a null node
// when there is none.
pugi::xml_node ChildLocal(const pugi::xml_node& parent, std::string_view local) {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

std::string Parameter(const pugi::xml_node& operation, const char* name) {
    // A missing parameter gives a null node, whose text reads as an empty string, so callers see
    // "" rather than an error.
    return ChildLocal(operation, name).text().get();
}

std::string Envelope(const std::string& body) {
    return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"") +
           kSoapEnvelopeNs +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

TServiceAnswer SoapAnswer(int status, const std::string& body, const std::string& label) {
    TServiceAnswer a;
    a.status = status;
    a.body = Envelope(body);
    a.label = label;
    return a;
}

// The text is XML-escaped, so a whole XML list (WechatListXml) travels as escaped character data
// inside the Result element, matching its s:string type in the WSDL.
TServiceAnswer Result(const std::string& operation, const std::string& text) {
    return SoapAnswer(200,
                      "<" + operation + "Response xmlns=\"" + kWechatNamespace + "\"><" + operation +
                          "Result>" + XmlEscape(text) + "</" + operation + "Result></" + operation +
                          "Response>",
                      operation);
}

// Faults carry HTTP status 500. The label falls back to "soap" when the failure came before the
// operation name was read.
TServiceAnswer Fault(const std::string& code, const std::string& message, const std::string& label) {
    return SoapAnswer(500,
                      "<soap:Fault><faultcode>soap:" + code + "</faultcode><faultstring>" +
                          XmlEscape(message) + "</faultstring></soap:Fault>",
                      label.empty() ? "soap" : label);
}

// Every field is optional (minOccurs 0), all in one sequence.
std::string SchemaElement(const std::string& name,
                          const std::vector<std::pair<const char*, const char*>>& fields) {
    std::string out = "<s:element name=\"" + name + "\"><s:complexType><s:sequence>";
    for (const auto& [field, type] : fields)
        out += std::string("<s:element minOccurs=\"0\" maxOccurs=\"1\" name=\"") + field +
               "\" type=\"s:" + type + "\"/>";
    return out + "</s:sequence></s:complexType></s:element>";
}

// Without `binding` it gives the portType form that names the In/Out messages. With it, it gives
// the binding form whose soapAction is namespace plus operation, the same value messagingCall
// compares the SOAPAction header against.
std::string WsdlOperation(const std::string& op, bool binding) {
    if (!binding)
        return "<wsdl:operation name=\"" + op + "\"><wsdl:input message=\"tns:" + op +
               "SoapIn\"/><wsdl:output message=\"tns:" + op + "SoapOut\"/></wsdl:operation>";
    return "<wsdl:operation name=\"" + op + "\"><soap:operation soapAction=\"" + kWechatNamespace + op +
           "\" style=\"document\"/><wsdl:input><soap:body use=\"literal\"/></wsdl:input><wsdl:output>"
           "<soap:body use=\"literal\"/></wsdl:output></wsdl:operation>";
}

std::string WsdlMessages(const std::string& op) {
    return "<wsdl:message name=\"" + op + "SoapIn\"><wsdl:part name=\"parameters\" element=\"tns:" + op +
           "\"/></wsdl:message><wsdl:message name=\"" + op +
           "SoapOut\"><wsdl:part name=\"parameters\" element=\"tns:" + op + "Response\"/></wsdl:message>";
}

// Text that is not a number, or a number that is zero or negative, becomes a Client fault with the
// same message as an unknown id.
long long RequestNumber(const std::string& text) {
    long long id = 0;
    if (!ParseInt(text, id) || id <= 0) throw TSoapFault("Client", "未知的请求编号");
    return id;
}

} // namespace

// Everything is validated before the transaction opens, so a refused request writes nothing:
// `stype` must be one character from '1' to '6', and the trimmed subject and any jgname must be
// valid UTF-8 within kMaxWechatTextBytes. Without a jgname, the subject is simply checked twice.
long long TWechatQueue::add(const std::string& stype, const std::string& search,
                            const std::optional<std::string>& jgname) {
    const std::string subject = Trim(search);
    if (stype.size() != 1 || stype[0] < '1' || stype[0] > '6')
        throw std::invalid_argument("type must be 1 to 6");
    for (const std::string* text : {&subject, jgname ? &*jgname : &subject})
        if (!IsValidUtf8(*text) || text->size() > kMaxWechatTextBytes)
            throw std::invalid_argument("text must be UTF-8 of at most 1000 bytes");
    if (subject.empty()) throw std::invalid_argument("empty subject");
    TTransaction tx(m_db);
    auto st = m_db.prepare("INSERT INTO wechat(stype,search,jgname,queued) VALUES(?1,?2,?3,?4)");
    st.bind(1, stype).bind(2, subject);
    if (jgname)
        st.bind(3, Trim(*jgname));
    else
        st.bindNull(3);
    st.bind(4, NowText()).run();
    // The new row's id is read inside the same transaction as the insert.
    const long long id = m_db.lastInsertId();
    tx.commit();
    return id;
}

// Returns undelivered requests (all, or only `id`) that were never offered (offered = 0) or whose
// last offer is at least kWechatLeaseSeconds old. Each is marked as offered at `now` with builds
// raised by one. The returned `builds` already includes this offer, so it equals the stored value
// after the update.
std::vector<TWechatRequest> TWechatQueue::offer(std::optional<long long> id, long long now) {
    TTransaction tx(m_db);
    auto select = m_db.prepare("SELECT id,stype,search,jgname,builds FROM wechat WHERE delivered IS NULL "
                               "AND (?1 IS NULL OR id=?1) AND (offered=0 OR offered<=?2) ORDER BY id");
    if (id)
        select.bind(1, *id);
    else
        select.bindNull(1);
    select.bind(2, now - kWechatLeaseSeconds);
    std::vector<TWechatRequest> out;
    while (select.step()) {
        TWechatRequest r;
        r.id = select.intAt(0);
        r.stype = select.textAt(1);
        r.search = select.textAt(2);
        if (!select.isNull(3)) r.jgname = select.textAt(3);
        r.builds = select.intAt(4) + 1;
        out.push_back(std::move(r));
    }
    // The select and the marking share one transaction, so the rows returned are exactly the rows
    // marked.
    auto mark = m_db.prepare("UPDATE wechat SET offered=?1, builds=builds+1 WHERE id=?2");
    for (const TWechatRequest& r : out) {
        mark.bind(1, now).bind(2, r.id).run();
    }
    tx.commit();
    return out;
}

// Checks only that the row exists, whether delivered or not.
bool TWechatQueue::contains(long long id) {
    auto st = m_db.prepare("SELECT 1 FROM wechat WHERE id=?1");
    st.bind(1, id);
    return st.step();
}

// False when no row has this id. Delivering again overwrites the delivery time and report name.
bool TWechatQueue::deliver(long long id, const std::string& fileName) {
    TTransaction tx(m_db);
    auto st = m_db.prepare("UPDATE wechat SET delivered=?1, report=?2 WHERE id=?3");
    st.bind(1, NowText()).bind(2, fileName).bind(3, id).run();
    const bool delivered = m_db.changes() > 0;
    tx.commit();
    return delivered;
}

// Unlike offer(), `builds` is reported as stored, and `delivered` is empty for requests not yet
// delivered.
std::vector<TWechatRequest> TWechatQueue::all() {
    auto st =
        m_db.prepare("SELECT id,stype,search,jgname,builds,coalesce(delivered,'') FROM wechat ORDER BY id");
    std::vector<TWechatRequest> out;
    while (st.step()) {
        TWechatRequest r;
        r.id = st.intAt(0);
        r.stype = st.textAt(1);
        r.search = st.textAt(2);
        if (!st.isNull(3)) r.jgname = st.textAt(3);
        r.builds = st.intAt(4);
        r.delivered = st.textAt(5);
        out.push_back(std::move(r));
    }
    return out;
}

std::string WechatListXml(const std::vector<TWechatRequest>& requests) {
    std::string out = "<WechatList>";
    for (const TWechatRequest& r : requests) {
        out += "<Wechat><id>" + std::to_string(r.id) + "</id><stype>" + XmlEscape(r.stype) +
               "</stype><search>" + XmlEscape(r.search) + "</search><builds>" + std::to_string(r.builds) +
               "</builds>";
        // The jgname element is written only when present, after builds.
        if (r.jgname) out += "<jgname>" + XmlEscape(*r.jgname) + "</jgname>";
        out += "</Wechat>";
    }
    return out + "</WechatList>";
}

// Skips whitespace and rejects any other character outside the alphabet. '=' may only close the
// text, at most twice, and the symbol count including padding must be a multiple of 4. Each symbol
// adds 6 bits, and a byte is emitted whenever 8 are held. For example, "TWE=": T, W and E give 18
// bits and two bytes ("Ma"), with 2 bits left over.
std::optional<std::string> DecodeBase64(const std::string& text) {
    std::string out;
    unsigned value = 0;
    int bits = 0, padding = 0, symbols = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=') {
            ++padding, ++symbols;
            continue;
        } else
            return std::nullopt;
        if (padding) return std::nullopt; // data after the padding
        ++symbols;
        value = (value << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            // Bits shifted out of the top of `value` were already emitted; the mask keeps only the
            // next byte.
            out += static_cast<char>((value >> bits) & 0xFF);
        }
    }
    if (symbols % 4 != 0 || padding > 2) return std::nullopt;
    return out;
}

TServiceAnswer TService::messagingDescription(const TServiceRequest& request) const {
    const std::string host = request.host.empty() ? std::string("127.0.0.1") : request.host;
    const std::string ns = kWechatNamespace;
    std::string w =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><wsdl:definitions "
        "xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" "
        "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xmlns:tns=\"" +
        ns + "\" targetNamespace=\"" + ns + "\"><wsdl:types><s:schema elementFormDefault=\"qualified\" " +
        "targetNamespace=\"" + ns + "\">" + SchemaElement("GetWechatData", {{"id", "string"}}) +
        SchemaElement("GetWechatDataResponse", {{"GetWechatDataResult", "string"}}) +
        SchemaElement("SetWechatData", {{"wechat", "string"},
                                        {"stype", "string"},
                                        {"search", "string"},
                                        {"stauts", "string"},
                                        {"report", "base64Binary"},
                                        {"id", "string"}}) +
        SchemaElement("SetWechatDataResponse", {{"SetWechatDataResult", "string"}}) +
        "</s:schema></wsdl:types>" + WsdlMessages("GetWechatData") + WsdlMessages("SetWechatData") +
        "<wsdl:portType name=\"NorixWechartInterfaceSoap\">" + WsdlOperation("GetWechatData", false) +
        WsdlOperation("SetWechatData", false) + "</wsdl:portType>" +
        "<wsdl:binding name=\"NorixWechartInterfaceSoap\" type=\"tns:NorixWechartInterfaceSoap\">"
        "<soap:binding transport=\"http://schemas.xmlsoap.org/soap/http\"/>" +
        WsdlOperation("GetWechatData", true) + WsdlOperation("SetWechatData", true) + "</wsdl:binding>" +
        "<wsdl:service name=\"NorixWechartInterface\"><wsdl:port name=\"NorixWechartInterfaceSoap\" "
        "binding=\"tns:NorixWechartInterfaceSoap\"><soap:address location=\"" +
        XmlEscape("http://" + host + "/mds/NorixWechartInterface.asmx") +
        "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
    TServiceAnswer answer;
    answer.body = std::move(w);
    answer.label = "WSDL";
    return answer;
}

// Parses the body, checks the envelope, takes the first element in Body as the operation, checks
// its namespace and the SOAPAction header, and then runs it. Every refusal throws TSoapFault and
// is turned into a fault below; `operation` is kept outside the try so the fault is labelled with
// it once known.
TServiceAnswer TService::messagingCall(const TServiceRequest& request, const std::string& soapAction) const {
    std::string operation;
    try {
        pugi::xml_document doc;
        if (!doc.load_buffer(request.body.data(), request.body.size(), pugi::parse_default,
                             pugi::encoding_utf8))
            throw TSoapFault("Client", "请求不是 SOAP 信封");
        const pugi::xml_node envelope = doc.document_element();
        if (LocalName(envelope.name()) != "Envelope" || NamespaceOf(envelope) != kSoapEnvelopeNs)
            throw TSoapFault("VersionMismatch", "请求不是 SOAP 1.1 信封");
        pugi::xml_node op;
        // A missing Body yields a null node with no children, so `op` stays null and the call
        // fails as a Client fault.
        for (pugi::xml_node c = ChildLocal(envelope, "Body").first_child(); c && !op; c = c.next_sibling())
            if (c.type() == pugi::node_element) op = c;
        if (!op) throw TSoapFault("Client", "SOAP 正文中没有操作");
        operation = std::string(LocalName(op.name()));
        if (NamespaceOf(op) != kWechatNamespace) throw TSoapFault("Client", "操作不在服务的命名空间中");
        std::string action = Trim(soapAction);
        // The SOAPAction header usually arrives quoted, so the quotes are stripped. An empty
        // action skips the check.
        if (action.size() >= 2 && action.front() == '"' && action.back() == '"')
            action = action.substr(1, action.size() - 2);
        if (!action.empty() && action != kWechatNamespace + operation)
            throw TSoapFault("Client", "SOAPAction 与操作不符");
        TWechatQueue queue(m_index->connection());
        if (operation == "GetWechatData") {
            const std::string id = Trim(Parameter(op, "id"));
            const auto now = static_cast<long long>(std::time(nullptr));
            // An empty id offers every pending request; otherwise only that one, and a
            // non-positive id is a fault.
            const auto offered =
                queue.offer(id.empty() ? std::nullopt : std::optional(RequestNumber(id)), now);
            return Result(operation, WechatListXml(offered));
        }
        if (operation == "SetWechatData") {
            const long long id = RequestNumber(Trim(Parameter(op, "id")));
            // Only the status "1" is accepted.
            if (Trim(Parameter(op, "stauts")) != "1") throw TSoapFault("Client", "不支持的状态");
            const auto report = DecodeBase64(Parameter(op, "report"));
            if (!report || report->empty()) throw TSoapFault("Client", "报告不是有效的 base64 数据");
            // The file name comes from the request number alone, never from the caller's text.
            const std::string name = std::to_string(id) + ".doc";
            // Checked before anything is written, so an unknown id leaves no file behind.
            if (!queue.contains(id)) throw TSoapFault("Client", "未知的请求编号");
            const std::filesystem::path folder = std::filesystem::path(m_dataDir) / "wechat";
            std::filesystem::create_directories(folder);
            // If writing throws, deliver is never reached and the request stays undelivered, so
            // later GetWechatData calls can still offer it.
            m_writeFile(folder / name, *report);
            queue.deliver(id, name);
            return Result(operation, "1");
        }
        throw TSoapFault("Client", "未知的操作 " + operation);
    } catch (const TSoapFault& e) {
        return Fault(e.code(), e.what(), operation);
    } catch (const TStorageError& e) {
        // full() distinguishes a full disk from other storage failures in the fault message.
        return Fault("Server", e.full() ? "服务的存储空间已满，报告未保存" : "报告无法保存", operation);
    } catch (const std::exception&) {
        // Any other exception becomes a generic Server fault, without its own message.
        return Fault("Server", "服务内部错误", operation);
    }
}

} // namespace norix::server
