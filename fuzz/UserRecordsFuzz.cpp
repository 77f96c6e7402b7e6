// The user and group records filled from UserFactory answers: any text fills
// trimmed fields and never crashes the reader.

#include "FuzzCheck.h"
#include "base/Text.h"
#include "service/RequestLayer.h"
#include "service/UserService.h"

namespace {

// Takes pointers so one call can check fields of either record type; each pointed-to string must
// equal its own Trim, so a leading or trailing blank fails the run.
void CheckTrimmed(std::initializer_list<const std::string*> fields) {
    for (const std::string* field : fields)
        norix::fuzz::Check(norix::Trim(*field) == *field, "a record field is trimmed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string answer = norix::fuzz::InputText(data, size);
    norix::TUserRecord user;
    // Fills the user record straight from the raw input, whatever shape it has.
    norix::TUserService::FillUser(user, answer);
    CheckTrimmed({&user.unitname, &user.userName, &user.userPass, &user.linkmail, &user.telcode});
    norix::TGroupRecord group;
    norix::TUserService::FillGroup(group, answer);
    CheckTrimmed({&group.regname, &group.regpass, &group.mail, &group.unitname, &group.unitcode});

    // Parses the answer once; its texts for "Result" must equal what a separate per-element read
    // of the same text returns.
    const norix::TAnswerElements elements(answer);
    norix::fuzz::Check(elements.texts("Result") == norix::ElementTexts(answer, "Result"),
                       "one parse reads what a parse per field reads");
    // Called only to make sure any input passes through without a crash; its result is not
    // checked.
    norix::RemoveFontMarks(answer);
    return 0;
}
