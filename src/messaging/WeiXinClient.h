#pragma once
// The SOAP 1.1 client of the messaging service (document/literal): reads the
// service description for its endpoint and namespace, then calls GetWechatData
// and SetWechatData. Calls block the calling thread.

#include <memory>
#include <optional>
#include <string>

#include "service/RequestLayer.h"

namespace norix {

class TNotifier;

/// Outcome of one SOAP call: `ok` when a response without fault arrived.
struct TSoapResult {
    bool ok = false;
    std::string result; ///< text of the operation's result element
    std::string error;  ///< transport error or fault text, empty when ok
};

/// Endpoint and target namespace as the service description states them.
struct TWsdlInfo {
    std::string endpoint;
    std::string targetNamespace;
};

/// Reads a WSDL: the address of port "NorixWechartInterfaceSoap" of service
/// "NorixWechartInterface" (or the first SOAP address when those are not named)
/// and the target namespace. Nothing when either is missing or the text is not XML.
std::optional<TWsdlInfo> ReadWsdl(const std::string& wsdl);

/// The request envelopes, parameters in the service's order.
std::string GetWechatDataEnvelope(const std::string& ns, const std::string& id);
std::string SetWechatDataEnvelope(const std::string& ns, const std::string& wechat, const std::string& stype,
                                  const std::string& search, const std::string& stauts,
                                  const std::string& report, const std::string& id);
/// The result text of a response envelope for `operation`, or the fault / reason.
TSoapResult ReadSoapResponse(const std::string& response, const std::string& operation);

class TWeiXinClient {
public:
    /// Sends through a request layer of its own with `baseAddress` (ends with "/").
    explicit TWeiXinClient(std::string baseAddress);
    /// Sends through a copy of `layer`'s settings, to the service under its base address.
    explicit TWeiXinClient(const TRequestLayer& layer);

    /// Per-call time limit (default 120000 ms).
    void setTimeoutMs(long ms) { m_timeoutMs = ms; }

    /// Calls GetWechatData with `id` (the batch window sends it empty).
    TSoapResult GetWechatData(const std::string& id = "");
    /// Calls SetWechatData; `report` is sent as base64Binary.
    TSoapResult SetWechatData(const std::string& wechat, const std::string& stype, const std::string& search,
                              const std::string& stauts, const std::string& report, const std::string& id);

    /// Sends a written report: its bytes with "stauts" "1" and `subjectName` as id.
    /// On failure shows the error's text through `notifier` and returns false.
    bool SendReport(const std::string& path, const std::string& subjectName, TNotifier& notifier);

private:
    /// Reads the service description once; false with `error` when it cannot.
    bool describe(std::string& error);
    TSoapResult call(const std::string& operation, const std::string& envelope);

    std::shared_ptr<const TRequestLayer> m_layer;
    std::string m_base;
    long m_timeoutMs = 120000;
    std::optional<TWsdlInfo> m_wsdl;
};

} // namespace norix
