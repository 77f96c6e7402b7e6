#pragma once
// The account windows' logic against the recording test service: UserFactory.ashx
// answered per request type, SendMail answered as told, and the form bodies the
// client sent read back field by field.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "DialogsFixture.h"

namespace norix::test {

using TFormFields = std::vector<std::pair<std::string, std::string>>;

/// The fields of a form body, names and values percent-decoded to their bytes.
inline TFormFields FormFields(const std::string& body) {
    const auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    TFormFields out;
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        const size_t eq = pair.find('=');
        if (!pair.empty())
            out.emplace_back(decode(pair.substr(0, eq)),
                             eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
        start = end + 1;
    }
    return out;
}

/// A user answer of the service ("sg", "snew") with the given fields.
inline std::string UserAnswer(int result, const std::map<std::string, std::string>& fields) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><User><Result>" + std::to_string(result) + "</Result>";
    for (const auto& [name, value] : fields)
        out += "<" + name + ">" + value + "</" + name + ">";
    return out + "</User>";
}

class AccountFixture : public DialogsFixture {
protected:
    /// Answers of UserFactory.ashx by request type; unknown types get "".
    void serveUsers(std::map<std::string, std::string> answers) {
        userFactory([answers = std::move(answers)](const std::string& type, const TRecordedRequest&) {
            const auto it = answers.find(type);
            return TReply::Ok(it == answers.end() ? "" : it->second);
        });
    }
    /// What SendMail answers.
    void serveMail(const std::string& answer) {
        service.on("NorixDataInterface.ashx",
                   [answer](const TRecordedRequest&) { return TReply::Ok(answer); });
    }
    /// The decoded bodies of the requests to `suffix`, in order.
    std::vector<TFormFields> sent(const std::string& suffix) const {
        std::vector<TFormFields> out;
        for (const std::string& body : bodies(suffix))
            out.push_back(FormFields(body));
        return out;
    }
    /// The request types sent to UserFactory.ashx, in order.
    std::vector<std::string> userTypes() const {
        std::vector<std::string> out;
        for (const TFormFields& fields : sent("UserFactory.ashx"))
            out.push_back(fields.empty() ? "" : fields.front().second);
        return out;
    }
    /// The one field of the mails sent through SendMail, in order.
    std::vector<std::string> mailField(const std::string& name) const {
        std::vector<std::string> out;
        for (const TFormFields& fields : sent("NorixDataInterface.ashx"))
            for (const auto& [field, value] : fields)
                if (field == name) out.push_back(value);
        return out;
    }
};

} // namespace norix::test
