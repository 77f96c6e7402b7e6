// Form decoding on the server: any body decodes, and what the client encodes
// (values byte by byte, fields joined by "&") decodes back to the same fields.

#include <fuzzer/FuzzedDataProvider.h>

#include <map>

#include "FuzzCheck.h"
#include "TextUtil.h"
#include "service/RequestLayer.h"

namespace {

using norix::fuzz::Check;

// Names are ASCII and fixed in the client; a few of its real ones.
constexpr const char* kNames[] = {"type", "uid", "qstr", "dbType", "pageno", "username", "userpass", "mail"};

void CheckClientFieldsRoundTrip(FuzzedDataProvider& in) {
    norix::TFieldList fields(in.ConsumeIntegralInRange<size_t>(1, 6));
    std::map<std::string, std::string> expected;
    for (norix::TField& field : fields) {
        field.name = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
        field.value = in.ConsumeRandomLengthString(128);
        expected.emplace(field.name, field.value); // the first occurrence wins
    }
    Check(norix::server::ParseFormBody(norix::BuildFormBody(fields)) == expected,
          "the client's form decodes to its fields");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body = norix::fuzz::InputText(data, size);
    for (const auto& [name, value] : norix::server::ParseFormBody(body))
        Check(name.size() + value.size() <= body.size(), "decoding never makes a field longer");
    Check(norix::server::FormDecode(norix::EncodeFormValue(body)) == body,
          "an encoded value decodes unchanged");
    FuzzedDataProvider in(data, size);
    CheckClientFieldsRoundTrip(in);
    return 0;
}
