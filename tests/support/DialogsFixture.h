#pragma once
// A program context on a temporary application folder whose service is the
// recording test service, with boxes answered in advance and blocking work run
// in place: what the settings windows' logic needs without a display.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppFixture.h"

namespace norix::test {

class DialogsFixture : public ::testing::Test, public TAppFixture {
protected:
    void writeSettings(const std::string& text) const { dir.write("system.ini", text); }
    std::string settingsText() const { return dir.read("system.ini"); }
    /// The requests whose path ends with `suffix`.
    std::vector<TRecordedRequest> requestsTo(const std::string& suffix) const {
        std::vector<TRecordedRequest> out;
        for (const TRecordedRequest& r : service.requests())
            if (r.path.ends_with(suffix)) out.push_back(r);
        return out;
    }
};

} // namespace norix::test
