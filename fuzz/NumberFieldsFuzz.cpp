// The form field reader with its number fields: any body decodes; a number field gives a value
// inside its range or a 400 refusal, never anything else; and requests whose fields are numbers
// get an answer or a 4xx from the service, never a crash or a 500.

#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "FuzzCheck.h"
#include "Service.h"
#include "StoreWriter.h"
#include "TextUtil.h"

namespace {

using norix::fuzz::Check;
using norix::server::TService;
using norix::server::TServiceRequest;

/// An empty store of its own, made once per run.
const TService& Service() {
    // Built on first call and kept for the whole run; the folder name carries the process id, so
    // fuzzing processes running side by side each get their own store.
    static const std::unique_ptr<TService> service = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("norix-fuzz-numbers-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        {
            // The inner block ends the writer's life once the store is finished, before the
            // service opens the same folder.
            norix::server::TStoreWriter writer((dir / "store.db").string());
            writer.finish();
        }
        return std::make_unique<TService>(dir.string());
    }();
    return *service;
}

// Either the reader returns a value inside [min, max] that is exactly the number the trimmed text
// writes, or it throws a 400 naming one of three reasons.
void CheckNumberField(const std::map<std::string, std::string>& fields, const std::string& name,
                      long long min, long long max) {
    try {
        const long long value = norix::server::NumberField(fields, name, min, max);
        Check(value >= min && value <= max, "a number field is inside its range");
        const std::string text = norix::server::Trim(fields.at(name));
        long long again = 0;
        // std::from_chars takes no leading '+', so one is skipped: "+42" is read from "42".
        const char* first = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
        const auto [end, error] = std::from_chars(first, text.data() + text.size(), again);
        // The end pointer must reach the text's end, so "12x" fails here even though "12" parses.
        Check(error == std::errc() && end == text.data() + text.size() && again == value,
              "the value is the number the text writes");
    } catch (const norix::server::TRequestError& e) {
        Check(e.status() == 400, "a bad number is a 400");
        Check(e.code() == "missing-field" || e.code() == "bad-number" || e.code() == "bad-value",
              "a bad number says why");
    }
}

// Commands whose fields are mostly numbers.
constexpr const char* kCommands[][2] = {
    {"NorixDataInterface.ashx", "NewFundReportFactory"},
    {"NorixDataInterface.ashx", "Get_NorixGuanZPings"},
    {"NorixDataInterface.ashx", "GetEsSearch"},
    {"NorixDataInterface.ashx", "GetEsFacets"},
    {"NorixDataInterface.ashx", "KeysTool"},
    {"NorixDataInterface.ashx", "Get_NorixDir"},
    {"NorixDataInterface.ashx", "DataFactory"},
    {"DataFactory.ashx", ""},
    {"GuidanceFactory.ashx", ""},
    {"UserFactory.ashx", ""},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto [endpoint, command] =
        kCommands[in.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)];
    // Taking min and max of two fuzzed numbers always gives a valid range: a = 5, b = -3 gives
    // [-3, 5].
    const long long a = in.ConsumeIntegral<long long>(), b = in.ConsumeIntegral<long long>();
    const std::string body = in.ConsumeRemainingBytesAsString();
    const auto fields = norix::server::ParseFormBody(body);
    for (const auto& [name, value] : fields)
        CheckNumberField(fields, name, std::min(a, b), std::max(a, b));
    // "pageno" is checked whether or not the body has it, so an absent field goes down the
    // missing-field path.
    CheckNumberField(fields, "pageno", norix::server::kMinFieldNumber, norix::server::kMaxFieldNumber);
    TServiceRequest request;
    request.endpoint = endpoint;
    request.command = command;
    request.body = body;
    request.remoteAddr = "127.0.0.1";
    const int status = Service().handle(request).status;
    // Any 5xx, or a status outside 200 and 4xx, aborts the run.
    Check(status == 200 || (status >= 400 && status < 500), "numbers never make the service fail");
    return 0;
}
