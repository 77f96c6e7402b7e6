// The messaging service's SOAP answers and service description, its request
// list, and the two round trips between client and server: the request list
// the server writes reads back in the client, and the base64 report the client
// sends decodes back on the server.

#include <fuzzer/FuzzedDataProvider.h>

#include <climits>

#include "FuzzCheck.h"
#include "Messaging.h"
#include "base/Base64.h"
#include "base/ConvertError.h"
#include "base/Text.h"
#include "messaging/WeiXinClient.h"
#include "messaging/WeiXinData.h"

namespace {

using norix::fuzz::Check;

// Text the server stores and XML carries unchanged: UTF-8 without control
// characters, not blank (blank element text is not kept by the reader).
bool CarriedUnchanged(const std::string& text) {
    if (!norix::IsValidUtf8(text) || norix::Trim(text).empty()) return false;
    for (unsigned char c : text)
        if (c < 0x20) return false;
    return true;
}

void CheckAnswerReaders(const std::string& text) {
    for (const char* operation : {"GetWechatData", "SetWechatData"}) {
        const norix::TSoapResult result = norix::ReadSoapResponse(text, operation);
        Check(result.ok == result.error.empty(), "a failed call says why, a good one has no error");
    }
    if (const auto wsdl = norix::ReadWsdl(text))
        Check(!wsdl->endpoint.empty() && !wsdl->targetNamespace.empty(), "a description has both parts");
    try {
        norix::ReadWeiXinList(text);
    } catch (const norix::TConvertError&) {
        // A request number that is not a whole number: the batch window reports it.
    }
}

void CheckRequestListRoundTrip(FuzzedDataProvider& in) {
    std::vector<norix::server::TWechatRequest> sent(in.ConsumeIntegralInRange<size_t>(0, 4));
    for (norix::server::TWechatRequest& r : sent) {
        r.id = in.ConsumeIntegralInRange<long long>(1, INT_MAX);
        r.stype = in.ConsumeRandomLengthString(8);
        r.search = in.ConsumeRandomLengthString(64);
        if (in.ConsumeBool()) r.jgname = in.ConsumeRandomLengthString(64);
        r.builds = in.ConsumeIntegralInRange<long long>(0, 1000);
    }
    const auto read = norix::ReadWeiXinList(norix::server::WechatListXml(sent));
    Check(read && read->size() == sent.size(), "every queued request reads back");
    for (size_t i = 0; i < sent.size(); ++i) {
        const norix::TWeiXinData& got = (*read)[i];
        Check(got.id == sent[i].id && got.builds == sent[i].builds, "numbers read back");
        if (CarriedUnchanged(sent[i].stype)) Check(got.stype == sent[i].stype, "the type reads back");
        if (CarriedUnchanged(sent[i].search)) Check(got.search == sent[i].search, "the subject reads back");
        if (sent[i].jgname && CarriedUnchanged(*sent[i].jgname))
            Check(got.jgname == *sent[i].jgname, "the organization reads back");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = norix::fuzz::InputText(data, size);
    CheckAnswerReaders(text);
    Check(norix::server::DecodeBase64(norix::Base64(text)) == text, "a sent report decodes unchanged");
    norix::server::DecodeBase64(text);
    FuzzedDataProvider in(data, size);
    CheckRequestListRoundTrip(in);
    return 0;
}
