#pragma once
// The dialogs around the report forms, answered by script: every call is kept,
// and each dialog answers what the test set beforehand.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "report/FormDialogs.h"

namespace norix::test {

class TScriptedFormDialogs : public TFormDialogs {
public:
    /// The statistics dialog's answer; by default accepted with the subject as expression.
    std::function<TStatisticsResult(const TStatisticsRequest&)> statistics = [](const TStatisticsRequest& r) {
        TStatisticsResult result;
        result.accepted = true;
        result.expression = r.subject;
        return result;
    };
    TKeywordPushResult push;
    /// What the similar-organization step returns, and whether its close button is pressed.
    std::string widenedOrgs;
    std::string personOrgs;
    bool closeSimilar = false;
    /// The cancel flag itself; a test may leave it set from an earlier step.
    bool cancelled = false;
    /// The navigation dialog's choice; nothing chosen when `navigationMade` is false.
    bool navigationMade = true;
    std::string navigationChoice;

    /// Every call in order: "statistics", "push", "extendOrgs", "extendPerson", "clearCancel",
    /// "navigate", "fund".
    std::vector<std::string> calls;
    std::vector<TStatisticsRequest> statisticsAsked;
    std::vector<std::string> pushAsked;
    std::vector<std::string> extendOrgsAsked;
    std::vector<std::pair<std::string, std::string>> extendPersonAsked;
    std::vector<std::pair<int, std::string>> navigateAsked;
    /// The target field's text each navigation was handed.
    std::vector<std::string> navigateFieldTexts;
    std::vector<TBatchModal> fundRequests;

    TStatisticsResult showStatisticsDialog(const TStatisticsRequest& request) override {
        calls.push_back("statistics");
        statisticsAsked.push_back(request);
        return statistics(request);
    }
    TKeywordPushResult showKeywordPush(const std::string& topicExpression) override {
        calls.push_back("push");
        pushAsked.push_back(topicExpression);
        return push;
    }
    std::string extendOrgNames(const std::string& orgNames) override {
        calls.push_back("extendOrgs");
        extendOrgsAsked.push_back(orgNames);
        cancelled = closeSimilar;
        return widenedOrgs;
    }
    std::string extendPersonOrgs(const std::string& person, const std::string& orgNames) override {
        calls.push_back("extendPerson");
        extendPersonAsked.emplace_back(person, orgNames);
        cancelled = closeSimilar;
        return personOrgs;
    }
    bool similarCancelled() const override { return cancelled; }
    void clearSimilarCancel() override {
        calls.push_back("clearCancel");
        cancelled = false;
    }
    bool navigate(int kind, const std::string& startText, std::string& fieldText) override {
        calls.push_back("navigate");
        navigateAsked.emplace_back(kind, startText);
        navigateFieldTexts.push_back(fieldText);
        if (navigationMade) fieldText = navigationChoice;
        return navigationMade;
    }
    void makeFundWorkbook(const TBatchModal& request) override {
        calls.push_back("fund");
        fundRequests.push_back(request);
    }
};

} // namespace norix::test
