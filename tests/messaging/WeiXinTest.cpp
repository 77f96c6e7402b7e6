// The messaging service's SOAP client: description, envelopes, calls on the wire.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/Base64.h"
#include "messaging/WeiXinClient.h"

using namespace norix;
using namespace norix::test;

namespace {

// Builds a service description with two services, where only the one named NorixWechartInterface
// carries the given endpoint; the first service points elsewhere, so a reader that took the first
// port it met would report the wrong address.
std::string Wsdl(const std::string& endpoint) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<wsdl:definitions xmlns:wsdl=\"http://schemas.xmlsoap.org/wsdl/\" "
           "xmlns:soap=\"http://schemas.xmlsoap.org/wsdl/soap/\" targetNamespace=\"http://norix.example/\">"
           "<wsdl:service name=\"Other\"><wsdl:port name=\"OtherSoap\"><soap:address "
           "location=\"http://wrong/\"/>"
           "</wsdl:port></wsdl:service>"
           "<wsdl:service name=\"NorixWechartInterface\"><wsdl:port name=\"NorixWechartInterfaceSoap\">"
           "<soap:address location=\"" +
           endpoint + "\"/></wsdl:port></wsdl:service></wsdl:definitions>";
}

// Wraps a result in the response shape the client reads, an opResponse element holding opResult in
// the target namespace; `result` goes in as it is, so callers pass text that is already escaped.
std::string Response(const std::string& op, const std::string& result) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><" +
           op + "Response xmlns=\"http://norix.example/\"><" + op + "Result>" + result + "</" + op +
           "Result></" + op + "Response></soap:Body></soap:Envelope>";
}

TEST(WeiXinSoap, DescriptionNamesEndpointAndNamespace) {
    // ReadWsdl has to pick the address from the named service, not from the first one in the
    // document.
    const auto info = ReadWsdl(Wsdl("http://host/x.asmx"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->endpoint, "http://host/x.asmx");
    EXPECT_EQ(info->targetNamespace, "http://norix.example/");
    // Text that is not XML yields nothing.
    EXPECT_FALSE(ReadWsdl("not xml"));
    // A document that parses but holds no service address also yields nothing.
    EXPECT_FALSE(ReadWsdl("<definitions targetNamespace=\"n\"/>"));
}

TEST(WeiXinSoap, EnvelopesCarryTheParametersInOrder) {
    // After the namespace come six values in parameter order; the byte string is built with an
    // explicit length of 3 so that its leading NUL is kept.
    const std::string env =
        SetWechatDataEnvelope("urn:n", "", "", "a<b", "1", std::string("\0\xff\x10", 3), "7&8");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(env.c_str()));
    const pugi::xml_node op = doc.first_element_by_path("soap:Envelope/soap:Body/SetWechatData");
    ASSERT_TRUE(op);
    // The namespace is the operation element's default xmlns.
    EXPECT_STREQ(op.attribute("xmlns").value(), "urn:n");
    std::vector<std::pair<std::string, std::string>> params;
    for (pugi::xml_node p : op.children())
        params.emplace_back(p.name(), p.text().get());
    // Only the report is Base64-encoded. Bytes 00 FF 10 form 24 bits that split into the 6-bit
    // groups 0, 15, 63 and 16, which give "AP8Q". The "<" and "&" read back unchanged, which
    // proves the envelope escaped them.
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{{"wechat", ""},
                                                                        {"stype", ""},
                                                                        {"search", "a<b"},
                                                                        {"stauts", "1"},
                                                                        {"report", "AP8Q"},
                                                                        {"id", "7&8"}}));
    // Padding: one input byte gives two characters plus "==", two bytes give three plus "=", and
    // three bytes give four with no padding.
    EXPECT_EQ(Base64(""), "");
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("fo"), "Zm8=");
    EXPECT_EQ(Base64("foo"), "Zm9v");
    const std::string get = GetWechatDataEnvelope("urn:n", "");
    // An empty id still gets an open and a close tag.
    EXPECT_NE(get.find("<GetWechatData xmlns=\"urn:n\"><id></id></GetWechatData>"), std::string::npos);
}

// The Result text is unescaped once, so "&lt;list/&gt;" comes back as "<list/>". A body that is
// not an envelope gives ok false.
TEST(WeiXinSoap, ResponsesAndFaults) {
    EXPECT_EQ(ReadSoapResponse(Response("GetWechatData", "&lt;list/&gt;"), "GetWechatData").result,
              "<list/>");
    EXPECT_FALSE(ReadSoapResponse("<html>oops", "GetWechatData").ok);
}

// Every fault gives ok false and a non-empty error: the faultstring when it has non-blank text,
// and otherwise the fixed "SOAP fault", also when faultstring is missing or holds only spaces.
TEST(WeiXinSoap, AFaultAlwaysSaysWhatWentWrong) {
    const struct {
        const char* fault;
        const char* error;
    } cases[] = {
        {"<faultcode>s:Server</faultcode><faultstring>boom</faultstring>", "boom"},
        {"<faultcode>s:Server</faultcode><faultstring></faultstring>", "SOAP fault"},
        {"<faultcode>s:Server</faultcode><faultstring>  </faultstring>", "SOAP fault"},
        {"<faultcode>s:Server</faultcode>", "SOAP fault"},
    };
    for (const auto& c : cases) {
        // These faults use the prefix "s", not the "soap" prefix that Response uses.
        const TSoapResult fault = ReadSoapResponse(
            std::string(
                "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>") +
                c.fault + "</s:Fault></s:Body></s:Envelope>",
            "GetWechatData");
        EXPECT_FALSE(fault.ok) << c.fault;
        EXPECT_EQ(fault.error, c.error) << c.fault;
    }
}

TEST(WeiXinSoap, CallsGoToTheDescribedEndpoint) {
    TTestService service;
    // The description is served only on GET. Any other method there gets 404, so calls that went
    // to the base URL instead of the described endpoint would fail.
    service.on("NorixWechartInterface.asmx", [&](const TRecordedRequest& r) {
        if (r.method == "GET") return TReply::Ok(Wsdl(service.origin() + "/soap/endpoint.asmx"));
        return TReply::Status(404);
    });
    // One handler answers both operations and picks the reply by whether the body names
    // GetWechatData.
    service.on("endpoint.asmx", [](const TRecordedRequest& r) {
        const bool get = r.body.find("<GetWechatData") != std::string::npos;
        return TReply::Ok(
            get ? Response("GetWechatData", "&lt;l&gt;&lt;r&gt;&lt;id&gt;5&lt;/id&gt;&lt;/r&gt;&lt;/l&gt;")
                : Response("SetWechatData", "ok"));
    });
    // The client is given only the base URL and learns the endpoint from the description.
    TWeiXinClient client(service.baseUrl());
    const TSoapResult got = client.GetWechatData();
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.result, "<l><r><id>5</id></r></l>");

    TTempDir dir;
    dir.write("r.doc", "foo");
    TRecordingNotifier notifier;
    // The file holds "foo", so its report travels as "Zm9v".
    EXPECT_TRUE(client.SendReport(dir.file("r.doc"), "5", notifier));
    const auto requests = service.requests();
    // Two calls make three requests: one description fetch, then one POST per call.
    ASSERT_EQ(requests.size(), 3u) << "the description is read once";
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].query, "WSDL");
    EXPECT_EQ(requests[1].path, "/soap/endpoint.asmx");
    // SOAPAction is the target namespace joined to the operation name, in double quotes.
    EXPECT_EQ(requests[1].header("soapaction"), "\"http://norix.example/GetWechatData\"");
    EXPECT_NE(requests[1].header("content-type").find("text/xml; charset=utf-8"), std::string::npos);
    EXPECT_EQ(requests[2].header("soapaction"), "\"http://norix.example/SetWechatData\"");
    EXPECT_NE(requests[2].body.find("<stauts>1</stauts><report>Zm9v</report><id>5</id>"), std::string::npos);

    // A missing report file makes SendReport return false and raises exactly one notice box.
    EXPECT_FALSE(client.SendReport(dir.file("missing.doc"), "5", notifier));
    ASSERT_EQ(notifier.boxes().size(), 1u);
    EXPECT_EQ(notifier.boxes()[0].kind, "notice");

    TTestService down;
    // Every request to this service gets 500, so the description fetch fails and the call reports
    // not ok.
    down.always(TReply::Status(500, "x"));
    TWeiXinClient broken(down.baseUrl());
    EXPECT_FALSE(broken.GetWechatData().ok);
}

} // namespace
