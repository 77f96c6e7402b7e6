/*
 * Converts follow data between the service's XML answers, the report tabs and the settings file.
 * ParseFollowList builds items from the keyword and expression nodes, and ApplyFollowCounts marks
 * items whose service count is higher than the seen count stored under SeenCountKey.
 * CaptionOfSeenCountKey reverses that key escaping. The remaining helpers map tabs, types and
 * icons, and build the page URL and confirmation text.
 */
#include "analysis/FollowItems.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <iterator>
#include <stdexcept>

#include "base/Settings.h"
#include "base/Text.h"

namespace norix {

namespace {

// Captions are held to 255 bytes in the settings file's code page.
constexpr size_t kCaptionBytes = 255;
// Uppercase digits for settings keys; EncodeFollowCaption passes lowercase ones instead.
constexpr const char* kHex = "0123456789ABCDEF";
// Follow type by report tab.
constexpr int kTypeOfTab[kFollowTypes] = {2, 1, 5, 4, 3, 6};

// The longest start of `text` whose GB18030 form fits in `maxBytes`, never cutting a character.
std::string CodePagePrefix(const std::string& text, size_t maxBytes) {
    // Each character is measured in GB18030 on its own. With 200 characters of two bytes each, 127
    // fit in 254 bytes; the 128th would make 256 > 255, so the loop stops there.
    size_t pos = 0;
    size_t bytes = 0;
    while (pos < text.size()) {
        size_t next = pos;
        NextCodePoint(text, next);
        bytes += Utf8ToGb18030(std::string_view(text).substr(pos, next - pos)).size();
        if (bytes > maxBytes) break;
        pos = next;
    }
    return text.substr(0, pos);
}

// Skips `count` characters of `text`.
size_t SkipCharacters(const std::string& text, size_t count) {
    // Stops early at the end of the text, so a count past the end returns text.size().
    size_t pos = 0;
    for (size_t i = 0; i < count && pos < text.size(); ++i)
        NextCodePoint(text, pos);
    return pos;
}

// The high nibble comes first: byte 0x3D gives "%3D" with kHex.
void AppendEscaped(std::string& out, unsigned char c, const char* digits) {
    out.push_back('%');
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
}

// Returns -1 for anything that is not a hex digit; CaptionOfSeenCountKey uses this to keep a lone
// '%' as it is.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool Loads(pugi::xml_document& doc, const std::string& text) {
    // The text is always read as UTF-8, whatever encoding the XML declaration names.
    return doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

// A byte that would change the line, section or key structure of system.ini.
bool BreaksSettingsLine(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%' || c == '[' || c == ']' || c == '=' || c == ';';
}

} // namespace

// Tab 0 gives type 2, and tab 4 gives type 3. A tab outside the table gives 0.
int FollowType(int tab) {
    return tab >= 0 && tab < kFollowTypes ? kTypeOfTab[tab] : 0;
}

// The inverse lookup: type 5 gives tab 2. A type not in the table gives -1.
int FollowTabOfType(int type) {
    const auto* found = std::find(std::begin(kTypeOfTab), std::end(kTypeOfTab), type);
    return found == std::end(kTypeOfTab) ? -1 : static_cast<int>(found - std::begin(kTypeOfTab));
}

// Tab 5 joins the organization, person and topic fields with no separator; an unknown tab gives an
// empty string.
std::string FollowKeywords(int tab, const TFollowFields& f) {
    switch (tab) {
    case 0:
        return f.org;
    case 1:
        return f.person;
    case 2:
        return f.topic;
    case 3:
        return f.fund;
    case 4:
        return f.discipline;
    case 5:
        return f.org + f.person + f.topic;
    default:
        return {};
    }
}

// Icons above 5 are the marked band: icon 2 and icon 8 both give type 3.
int FollowTypeOfIcon(int icon) {
    return icon > 5 ? icon - 5 : icon + 1;
}

// Text before the first "<?" is dropped before parsing, and a parse failure gives an empty list.
// Both node sets are sorted into document order and paired by index, so an entry with no matching
// expression keeps an empty detail. A keyword must start with '1' to '6', which becomes icon 0 to
// 5. The caption skips the first two characters and is cut to 255 GB18030 bytes.
TFollowList ParseFollowList(const std::string& answer) {
    TFollowList items;
    const size_t start = answer.find("<?");
    pugi::xml_document doc;
    if (!Loads(doc, start == std::string::npos ? answer : answer.substr(start))) return items;
    pugi::xpath_node_set keywords = doc.select_nodes("//*[local-name()='关键词']");
    pugi::xpath_node_set expressions = doc.select_nodes("//*[local-name()='检索式']");
    keywords.sort();
    expressions.sort();
    for (size_t i = 0; i < keywords.size(); ++i) {
        const std::string t = Trim(keywords[i].node().text().get());
        if (t.empty() || t[0] < '1' || t[0] > '6') continue;
        TFollowItem item;
        item.caption = CodePagePrefix(t.substr(SkipCharacters(t, 2)), kCaptionBytes);
        if (i < expressions.size()) item.detail = expressions[i].node().text().get();
        item.icon = t[0] - '1';
        items.push_back(std::move(item));
    }
    return items;
}

// One leading '?' is removed before parsing. Each element child of the root gives a Key and Value
// pair, and a missing child gives an empty text.
std::vector<TFollowCount> ParseFollowCounts(const std::string& answer) {
    std::vector<TFollowCount> counts;
    const std::string text = !answer.empty() && answer[0] == '?' ? answer.substr(1) : answer;
    pugi::xml_document doc;
    if (!Loads(doc, text)) return counts;
    for (pugi::xml_node child : doc.document_element().children()) {
        if (child.type() != pugi::node_element) continue;
        counts.push_back({child.child("Key").text().get(), child.child("Value").text().get()});
    }
    return counts;
}

// Escapes every byte that could break a settings line, including '%' itself, so
// CaptionOfSeenCountKey can undo the escaping exactly. For example, " a=b" becomes "%20a%3Db".
std::string SeenCountKey(const std::string& caption) {
    std::string key;
    size_t pos = 0;
    while (pos < caption.size()) {
        const size_t at = pos;
        const char32_t cp = NextCodePoint(caption, pos);
        const auto c = static_cast<unsigned char>(caption[at]);
        // A U+FFFD result whose bytes are not the literal encoding of U+FFFD marks a malformed
        // sequence. Its first byte is escaped alone, and pos goes back to at + 1, so each
        // following byte is checked again.
        const bool broken = cp == 0xFFFD && caption.compare(at, pos - at, "\xEF\xBF\xBD") != 0;
        // The file's reader trims names, so blanks at either end are kept as escapes.
        const bool edgeBlank = c == ' ' && (at == 0 || pos == caption.size());
        if (broken || edgeBlank || (pos - at == 1 && BreaksSettingsLine(c)))
            AppendEscaped(key, c, kHex);
        else
            key.append(caption, at, pos - at);
        if (broken) pos = at + 1;
    }
    return key;
}

// Only '%' followed by two hex digits of either case is decoded; any other '%' is copied as it is.
std::string CaptionOfSeenCountKey(const std::string& key) {
    std::string caption;
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = i + 2 < key.size() && key[i] == '%' ? HexDigit(key[i + 1]) : -1;
        const int low = high >= 0 ? HexDigit(key[i + 2]) : -1;
        if (low >= 0) {
            caption.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            caption.push_back(key[i]);
        }
    }
    return caption;
}

int ReadSeenCount(const TSettings& settings, const std::string& caption) {
    return settings.readInt(kAttentionSection, SeenCountKey(caption), 0);
}

void WriteSeenCount(const TSettings& settings, const std::string& caption, int count) {
    settings.writeInt(kAttentionSection, SeenCountKey(caption), count);
}

void EraseSeenCount(const TSettings& settings, const std::string& caption) {
    settings.erase(kAttentionSection, SeenCountKey(caption));
}

// Only the first item whose caption matches a count's key is updated, and keys matching no item
// are skipped. A value that is not an integer in int range throws, and items updated before it
// keep their changes. A stored seen count below the value (0 when absent) sets newsCount and moves
// the icon into the marked band. Taking icon % kFollowTypes first keeps the band the same on
// repeated calls. Otherwise newsCount becomes 0.
void ApplyFollowCounts(TFollowList& items, const std::vector<TFollowCount>& counts,
                       const TSettings& settings) {
    for (const TFollowCount& count : counts) {
        auto item = std::find_if(items.begin(), items.end(),
                                 [&](const TFollowItem& i) { return i.caption == count.key; });
        if (item == items.end()) continue;
        const std::optional<long long> value = ParseInt(count.value);
        if (!value || *value < INT_MIN || *value > INT_MAX)
            throw std::runtime_error("“" + count.value + "”不是有效的整数");
        if (ReadSeenCount(settings, item->caption) < *value) {
            item->newsCount = static_cast<int>(*value);
            item->icon = item->icon % kFollowTypes + kFollowTypes;
        } else {
            item->newsCount = 0;
        }
    }
}

// Percent-escapes each byte with lowercase digits, so multi-byte UTF-8 characters become several
// escapes; a space becomes '+'. For example, "a b/c" becomes "a+b%2fc".
std::string EncodeFollowCaption(const std::string& caption) {
    static const std::string kKept = "!$'()*-.@_";
    std::string out;
    for (char ch : caption) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) && c < 0x80)
            out.push_back(ch);
        else if (kKept.find(ch) != std::string::npos)
            out.push_back(ch);
        else if (c == ' ')
            out.push_back('+');
        else
            AppendEscaped(out, c, "0123456789abcdef");
    }
    return out;
}

// The type appears twice, as the keyword's prefix and as its own parameter: type 3 and caption "x
// y" give "?keyword=3_x+y&uid=…&type=3&ExpandStr=".
std::string FollowPageUrl(const std::string& pageAddress, int type, const std::string& caption,
                          const std::string& userId) {
    const std::string t = std::to_string(type);
    return pageAddress + "?keyword=" + t + "_" + EncodeFollowCaption(caption) + "&uid=" + userId +
           "&type=" + t + "&ExpandStr=";
}

// The expression is added only in diagnostic mode.
std::string FollowAddQuestion(const std::string& keywords, const std::string& expression, bool diagnostic) {
    std::string text = "确定添加以下关注内容吗?\n\n关注：" + keywords;
    if (diagnostic) text += "\n\n检索式：" + expression;
    return text;
}

} // namespace norix
