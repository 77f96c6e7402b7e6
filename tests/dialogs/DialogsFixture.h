#pragma once
// A program context on a temporary application folder whose service is the
// recording test service, with boxes answered in advance and blocking work run
// in place: what the settings windows' logic needs without a display.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RecordingFileDialogs.h"
#include "RecordingNotifier.h"
#include "TempDir.h"
#include "TestService.h"
#include "app/AppContext.h"
#include "app/BlockingRunner.h"
#include "app/MainLoop.h"

namespace norix::test {

class DialogsFixture : public ::testing::Test {
protected:
    DialogsFixture()
        : ctx(std::make_unique<TAppContext>(dir.path(), 0, service.baseUrl(), notifier, dialogs, loop,
                                            runner)) {}

    void writeSettings(const std::string& text) const { dir.write("system.ini", text); }
    std::string settingsText() const { return dir.read("system.ini"); }
    /// The requests whose path ends with `suffix`.
    std::vector<TRecordedRequest> requestsTo(const std::string& suffix) const {
        std::vector<TRecordedRequest> out;
        for (const TRecordedRequest& r : service.requests())
            if (r.path.ends_with(suffix)) out.push_back(r);
        return out;
    }

    TTempDir dir;
    TTestService service;
    TRecordingNotifier notifier;
    TRecordingFileDialogs dialogs;
    TQueueLoop loop;
    TInlineRunner runner;
    std::unique_ptr<TAppContext> ctx;
};

} // namespace norix::test
