/*
 * Reduces affiliation text to organization names and puts personal names into one form.
 * ReduceOrganization strips final dots and splits at commas. It then keeps either the first part
 * or the first part that the word lists below mark as an organization or institute, and cuts Han
 * names short. ParseWosAddresses splits C1 text into blocks, takes a bracketed author list off
 * each and reduces the rest. PersonName and AddUnique shape and collect the names.
 */
#include "Affiliation.h"

#include "TextUtil.h"

#include <algorithm>
#include <array>

namespace norix::server {

namespace {

// Words that name a whole organization, then words that name an institute that may be part of
// one; matched as word beginnings, so that "inc" does not match inside "Princeton".
constexpr std::array<std::string_view, 11> kOrgWords{"univ", "hospital", "academ", "acad",   "compan", "corp",
                                                     "inc",  "ltd",      "gmbh",   "klinik", "clinic"};
constexpr std::array<std::string_view, 4> kOrgWordsHan{"大学", "医院", "科学院", "公司"};
constexpr std::array<std::string_view, 8> kInstituteWords{"institut", "inst",   "college", "coll",
                                                          "centre",   "center", "ctr",     "laborator"};
constexpr std::array<std::string_view, 5> kInstituteWordsHan{"研究院", "研究所", "学院", "中心", "实验室"};

// Searches the folded text from each match onward; a match counts only at the start or after a
// byte that is not an ASCII letter. For "Princeton" and "inc" the only match, at 2, follows 'r',
// so the result is false; "Acme Inc" gives true.
bool HasWordStarting(std::string_view part, std::string_view prefix) {
    const std::string folded = FoldText(part);
    size_t pos = 0;
    while ((pos = folded.find(prefix, pos)) != std::string::npos) {
        if (pos == 0 || !std::isalpha(static_cast<unsigned char>(folded[pos - 1]))) return true;
        ++pos;
    }
    return false;
}

// Latin words must begin a word, while Han words may stand anywhere, since Han text has no blanks
// between words.
template <size_t N, size_t M>
bool Names(std::string_view part, const std::array<std::string_view, N>& words,
           const std::array<std::string_view, M>& han) {
    return std::any_of(words.begin(), words.end(), [&](auto w) { return HasWordStarting(part, w); }) ||
           std::any_of(han.begin(), han.end(),
                       [&](auto w) { return part.find(w) != std::string_view::npos; });
}

/// Parts of an address at ASCII and full-width commas.
std::vector<std::string> AddressParts(std::string_view address) {
    std::vector<std::string> parts;
    for (const auto& piece : Split(ReplaceAll(std::string(address), "，", ","), ","))
        if (auto t = Trim(piece); !t.empty()) parts.push_back(std::move(t));
    return parts;
}

/// Chinese organization names end where a department is written on: after a blank, or after
/// "大学" when more follows.
std::string HanOrganization(std::string name) {
    // The blank is cut first: "清华大学 物理系" keeps "清华大学", and "北京大学物理学院" is then cut after its first
    // "大学".
    if (const size_t blank = name.find(' '); blank != std::string::npos) name.resize(blank);
    if (const size_t u = name.find("大学"); u != std::string::npos)
        name.resize(u + std::string_view("大学").size());
    return name;
}

std::string StripFinalDot(std::string text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ';'))
        text.pop_back();
    return Trim(text);
}

} // namespace

bool HasHan(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = NextCodePoint(text, pos);
        if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
            (cp >= 0x20000 && cp <= 0x2FA1F))
            return true;
    }
    return false;
}

std::string ReduceOrganization(std::string_view address, TAddressOrder order) {
    const std::vector<std::string> parts = AddressParts(StripFinalDot(std::string(address)));
    if (parts.empty()) return {};
    std::string chosen = parts.front();
    // Example: "Dept Phys, Inst Sci, Univ Tokyo, Tokyo" gives "Univ Tokyo", since an organization
    // word wins over the earlier institute; with neither, the first part is kept.
    if (order == TAddressOrder::Free) {
        const auto org = std::find_if(parts.begin(), parts.end(),
                                      [](const std::string& p) { return Names(p, kOrgWords, kOrgWordsHan); });
        const auto institute = std::find_if(parts.begin(), parts.end(), [](const std::string& p) {
            return Names(p, kInstituteWords, kInstituteWordsHan);
        });
        chosen = org != parts.end() ? *org : institute != parts.end() ? *institute : parts.front();
    }
    return HasHan(chosen) ? HanOrganization(chosen) : chosen;
}

std::vector<std::string> SplitOutsideBrackets(std::string_view text, std::string_view sep) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']' && depth > 0) --depth;
        // Brackets nest by a counter, and a ']' at depth 0 is ignored. So the "; " inside "[A; B]
        // Univ X; [C] Univ Y" does not split, and the two blocks come out whole.
        if (depth == 0 && text.substr(i, sep.size()) == sep) {
            if (auto piece = Trim(text.substr(start, i - start)); !piece.empty())
                out.push_back(std::move(piece));
            start = i + sep.size();
            i = start - 1;
        }
    }
    if (auto piece = Trim(text.substr(start)); !piece.empty()) out.push_back(std::move(piece));
    return out;
}

std::vector<TAddressBlock> ParseWosAddresses(const std::vector<std::string>& entries) {
    std::vector<TAddressBlock> blocks;
    for (const auto& entry : entries) {
        for (const auto& text : SplitOutsideBrackets(entry, "; ")) {
            TAddressBlock block;
            std::string_view address = text;
            // front() has a byte here because SplitOutsideBrackets drops empty pieces. Without a
            // closing ']', the whole text, bracket included, is reduced as the address.
            if (address.front() == '[') {
                const size_t close = address.find(']');
                if (close != std::string_view::npos) {
                    for (const auto& name : Split(address.substr(1, close - 1), ";"))
                        AddUnique(block.authors, PersonName(name));
                    address.remove_prefix(close + 1);
                }
            }
            block.organization = ReduceOrganization(address, TAddressOrder::OrgFirst);
            // Blocks whose address reduces to nothing are dropped together with their authors.
            if (!block.organization.empty()) blocks.push_back(std::move(block));
        }
    }
    return blocks;
}

std::string PersonName(std::string_view raw) {
    std::string name = Trim(raw);
    if (name.empty() || HasHan(name)) return name;
    // A comma already gives the order; only the blanks around it are set to ", ".
    if (const size_t comma = name.find(','); comma != std::string::npos)
        return Trim(name.substr(0, comma)) + ", " + Trim(name.substr(comma + 1));
    const size_t blank = name.rfind(' ');
    if (blank == std::string::npos) return name;
    // The last word is taken as the family name: "John A Smith" gives "Smith, John A"; a single
    // word stays as it is.
    return name.substr(blank + 1) + ", " + Trim(name.substr(0, blank));
}

std::string FamilyKey(std::string_view name) {
    const std::string folded = FoldText(name.substr(0, name.find(',')));
    std::string key;
    for (size_t pos = 0; pos < folded.size();) {
        const size_t start = pos;
        // Each code point that IsWordChar accepts is copied with all its bytes; the others are
        // skipped.
        if (IsWordChar(NextCodePoint(folded, pos))) key.append(folded, start, pos - start);
    }
    return key;
}

void AddUnique(std::vector<std::string>& list, const std::string& value) {
    std::string v = Trim(value);
    // Values are compared after trimming and byte for byte, so values that differ only in case are
    // both kept.
    if (!v.empty() && std::find(list.begin(), list.end(), v) == list.end()) list.push_back(std::move(v));
}

} // namespace norix::server
