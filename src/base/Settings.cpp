/*
 * Reads and edits keys in an INI-style settings file in place, keeping every other line, its
 * ending and the file's encoding as they were. Each call loads the whole file, splits it into
 * lines with their endings, and uses Find to locate the section and key by EqualsNoCase. Writes
 * rebuild the text around that location and replace the file through WriteFileAtomic. Names and
 * values go into the file as GB18030 and come back as UTF-8. Only the path is kept between calls,
 * so every call sees the file as it is now.
 */
#include "base/Settings.h"

#include <optional>
#include <string_view>
#include <vector>

#include "base/CodePage.h"
#include "base/FileUtil.h"
#include "base/Text.h"

namespace norix {

namespace {

// The file as code-page text. An editor may have saved it as UTF-8 with a byte-order mark:
// such a file is read as UTF-8, and written back the same way.
struct TFileText {
    std::string text;
    bool utf8 = false;
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A file with the UTF-8 byte-order mark is converted to GB18030, so every later step works on
// code-page bytes only. The utf8 flag records this for Bytes.
std::optional<TFileText> Load(const std::string& path) {
    std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes) return std::nullopt;
    if (!bytes->starts_with(kUtf8Bom)) return TFileText{std::move(*bytes), false};
    return TFileText{Utf8ToGb18030(std::string_view(*bytes).substr(kUtf8Bom.size())), true};
}

std::string Bytes(const std::string& text, bool utf8) {
    return utf8 ? std::string(kUtf8Bom) + Gb18030ToUtf8(text) : text;
}

// One physical line of the file: its bytes without the ending, and the ending itself.
struct Line {
    std::string_view text;
    std::string_view ending;
};

// Treats "\r\n", a lone "\r" and a lone "\n" each as one ending. For example, "a\r\nb\rc" gives a
// with "\r\n", b with "\r", and c with no ending. Empty input gives no lines, and only the last
// line can lack an ending. The views point into bytes, which must outlive them.
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) {
            lines.push_back({bytes.substr(pos), {}});
            break;
        }
        size_t endLen = (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1;
        lines.push_back({bytes.substr(pos, end - pos), bytes.substr(end, endLen)});
        pos = end + endLen;
    }
    return lines;
}

// Names are stored in the code page; a name can never carry a line break or an
// equals sign, so text from elsewhere cannot add sections or keys.
std::string CleanName(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        if (c == '\r' || c == '\n')
            out.push_back(' ');
        else if (c == '=')
            out.append("\xEF\xBC\x9D"); // full-width equals sign
        else
            out.push_back(c);
    }
    out = Trim(out);
    if (!out.empty() && out[0] == '[') out.replace(0, 1, "\xEF\xBC\xBB"); // full-width bracket
    return Utf8ToGb18030(out);
}

std::string CleanValue(const std::string& utf8) {
    std::string out;
    for (char c : utf8)
        out.push_back((c == '\r' || c == '\n') ? ' ' : c);
    return Utf8ToGb18030(out);
}

// A header is a trimmed line that starts with '[' and has a ']' after it; text after the ']' is
// ignored, and "[]" names the empty section.
bool SectionName(std::string_view line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(std::string_view(t).substr(1, close - 1));
    return true;
}

// Splits at the first '='. The value keeps its surrounding spaces here and read trims them. A line
// with nothing but blanks before the '=' is not a key.
bool KeyName(std::string_view line, std::string& name, std::string_view& value) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    name = Trim(line.substr(0, eq));
    value = line.substr(eq + 1);
    return !name.empty();
}

// Where a key lives in the parsed lines.
struct Location {
    long section = -1;     // index of the section's header line
    long sectionEnd = -1;  // index one past the section's last line
    long lastContent = -1; // last non-blank line of the section
    long key = -1;         // index of the key's line
};

// Only the first section with the name is searched, because the scan returns at the next header
// after it. lastContent starts at the header, so in an empty section a new key goes right after
// the header. Only the first matching key line is recorded.
Location Find(const std::vector<Line>& lines, const std::string& gbSection, const std::string& gbKey) {
    Location loc;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (SectionName(lines[i].text, name)) {
            if (inside) {
                loc.sectionEnd = static_cast<long>(i);
                return loc;
            }
            if (loc.section < 0 && EqualsNoCase(name, gbSection)) {
                inside = true;
                loc.section = loc.lastContent = static_cast<long>(i);
            }
            continue;
        }
        if (!inside) continue;
        if (!Trim(lines[i].text).empty()) loc.lastContent = static_cast<long>(i);
        std::string_view value;
        if (loc.key < 0 && KeyName(lines[i].text, name, value) && EqualsNoCase(name, gbKey))
            loc.key = static_cast<long>(i);
    }
    if (inside) loc.sectionEnd = static_cast<long>(lines.size());
    return loc;
}

// Uses the first ending in the file. A file with no ending at all (empty or a single line) gets
// "\r\n".
std::string_view PreferredEnding(const std::vector<Line>& lines) {
    for (const Line& l : lines)
        if (!l.ending.empty()) return l.ending;
    return "\r\n";
}

} // namespace

std::string TSettings::read(const std::string& section, const std::string& key) const {
    const std::optional<TFileText> file = Load(m_path);
    if (!file) return {};
    std::vector<Line> lines = SplitLines(file->text);
    Location loc = Find(lines, CleanName(section), CleanName(key));
    // A missing section or key gives empty text, which the typed readers treat as absent.
    if (loc.key < 0) return {};
    std::string name;
    std::string_view value;
    KeyName(lines[loc.key].text, name, value);
    return Trim(Gb18030ToUtf8(value));
}

int TSettings::readInt(const std::string& section, const std::string& key, int def) const {
    return ToIntDef(read(section, key), def);
}

bool TSettings::readBool(const std::string& section, const std::string& key, bool def) const {
    return readInt(section, key, def ? 1 : 0) != 0;
}

std::string TSettings::readText(const std::string& section, const std::string& key,
                                const std::string& def) const {
    std::string v = read(section, key);
    // An empty stored value cannot be told from a missing one; both give def.
    return v.empty() ? def : v;
}

void TSettings::write(const std::string& section, const std::string& key, const std::string& value) const {
    // A file that cannot be read counts as empty, so the write creates it holding just the new
    // section.
    const TFileText file = Load(m_path).value_or(TFileText{});
    const std::string& old = file.text;
    std::vector<Line> lines = SplitLines(old);
    std::string gbSection = CleanName(section);
    std::string gbKey = CleanName(key);
    std::string entry = gbKey + "=" + CleanValue(value);
    std::string_view nl = PreferredEnding(lines);
    Location loc = Find(lines, gbSection, gbKey);

    std::string out;
    out.reserve(old.size() + entry.size() + gbSection.size() + 8);
    auto emit = [&](size_t i) {
        out.append(lines[i].text);
        out.append(lines[i].ending);
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<long>(i) == loc.key) {
            out.append(entry);
            // The replaced line keeps its own ending; a last line without one stays without one.
            out.append(lines[i].ending.empty() ? std::string_view() : lines[i].ending);
            continue;
        }
        emit(i);
        // A new key goes right after the section's last non-blank line, so blank lines before the
        // next section stay below it. If that line ends the file with no ending, one is added
        // first.
        if (loc.key < 0 && static_cast<long>(i) == loc.lastContent) {
            if (lines[i].ending.empty()) out.append(nl);
            out.append(entry);
            out.append(nl);
        }
    }
    // If the section is absent, it is appended at the end after a line break when the text lacks
    // one. For example, "[A]\r\nx=1" with section B, key y and value 2 becomes
    // "[A]\r\nx=1\r\n[B]\r\ny=2\r\n".
    if (loc.section < 0) {
        if (!out.empty() && out.back() != '\n' && out.back() != '\r') out.append(nl);
        out.append("[" + gbSection + "]");
        out.append(nl);
        out.append(entry);
        out.append(nl);
    }
    std::string error;
    // If the write fails, the previous file stays as it was and the caller gets a
    // SettingsWriteError.
    if (!WriteFileAtomic(m_path, Bytes(out, file.utf8), &error)) throw SettingsWriteError(error);
}

void TSettings::writeInt(const std::string& section, const std::string& key, int value) const {
    write(section, key, std::to_string(value));
}

void TSettings::erase(const std::string& section, const std::string& key) const {
    const std::optional<TFileText> file = Load(m_path);
    if (!file) return;
    const std::string& old = file->text;
    std::vector<Line> lines = SplitLines(old);
    Location loc = Find(lines, CleanName(section), CleanName(key));
    // Nothing is written when the key is absent. Removing the last key leaves its section header
    // in place.
    if (loc.key < 0) return;
    std::string out;
    out.reserve(old.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (static_cast<long>(i) == loc.key) continue;
        out.append(lines[i].text);
        out.append(lines[i].ending);
    }
    std::string error;
    if (!WriteFileAtomic(m_path, Bytes(out, file->utf8), &error)) throw SettingsWriteError(error);
}

} // namespace norix
