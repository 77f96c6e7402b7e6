#pragma once
// The desktop program's shared context on a temporary application folder,
// talking to the recording test service, with boxes and file dialogs answered
// in advance and blocking work run in place: what the window logic needs.

#include <functional>
#include <memory>
#include <string>

#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "base/BlockingRunner.h"
#include "base/MainLoop.h"
#include "service/AppContext.h"

namespace norix::test {

class TAppFixture {
public:
    explicit TAppFixture(int diagnosticMode = 0)
        : ctx(std::make_unique<TAppContext>(dir.path(), diagnosticMode, service.baseUrl(), notifier, dialogs,
                                            loop, InlineRunner())) {
        // Short limits keep the failure paths of the tests quick.
        ctx->layer().setReadTimeoutsMs(5000, 5000, 5000);
    }

    /// Answers UserFactory.ashx by the request's "type" field; others get an empty answer.
    void userFactory(std::function<TReply(const std::string& type, const TRecordedRequest&)> handler) {
        service.on("UserFactory.ashx", [handler = std::move(handler)](const TRecordedRequest& r) {
            const std::string& body = r.body;
            const size_t at = body.find("type=");
            std::string type = at == std::string::npos ? "" : body.substr(at + 5);
            type = type.substr(0, type.find('&'));
            return handler(type, r);
        });
    }
    /// Bodies of the requests whose path ends with `suffix`, in order.
    std::vector<std::string> bodies(const std::string& suffix) const {
        std::vector<std::string> out;
        for (const TRecordedRequest& r : service.requests())
            if (r.path.size() >= suffix.size() &&
                r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(r.body);
        return out;
    }

    TTempDir dir;
    TTestService service;
    TRecordingNotifier notifier;
    TRecordingFileDialogs dialogs;
    TQueueLoop loop;
    std::unique_ptr<TAppContext> ctx;
};

} // namespace norix::test
