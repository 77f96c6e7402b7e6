/*
 * Loads a folder of plain-text vocabularies into one TVocabulary and renders its classification as
 * category XML. Every file goes through ReadLines, which trims lines, drops blank and "#" lines
 * and throws when nothing is left. Each loader then splits its lines on "|", a tab or "key=value",
 * with ";"-separated lists inside. Structure is checked while reading: a classification code must
 * follow its one-character class, and a discipline key must follow a "[code]" header. After all
 * files are read, any empty discipline or name list makes LoadVocabulary throw std::runtime_error
 * instead of returning a partial vocabulary.
 */
#include "Vocabulary.h"

#include "TextUtil.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace norix::server {

namespace {

// Binary mode reads the bytes unchanged. Trimming happens before the "#" test, so an indented "#"
// line is also skipped.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read vocabulary " + path.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    if (lines.empty()) throw std::runtime_error("empty vocabulary " + path.string());
    return lines;
}

// Splits on ";", trims each part and drops empty ones, e.g. "a; ;b" gives {"a", "b"}.
std::vector<std::string> List(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& part : Split(text, ";"))
        if (!Trim(part).empty()) out.push_back(Trim(part));
    return out;
}

// A column past the end of the line gives an empty list, so an orgs line holding only a name has
// no variants and no former names.
std::vector<std::string> Column(const std::vector<std::string>& parts, size_t i) {
    return i < parts.size() ? List(parts[i]) : std::vector<std::string>();
}

} // namespace

TVocabulary LoadVocabulary(const std::string& folder) {
    const std::filesystem::path dir(folder);
    TVocabulary v;
    // Each orgs line reads "name|variants|former names", the last two as ";" lists.
    for (const auto& line : ReadLines(dir / "orgs.txt")) {
        const auto parts = Split(line, "|");
        v.orgs.push_back({Trim(parts[0]), Column(parts, 1), Column(parts, 2)});
    }
    v.departments = ReadLines(dir / "departments.txt");
    for (const auto& line : ReadLines(dir / "funds.txt")) {
        const auto parts = Split(line, "|");
        v.funds.push_back({Trim(parts[0]), Column(parts, 1)});
    }
    // Each classification line must be exactly "code<TAB>name". A one-character code opens a top
    // class. A longer code becomes a child of the last top class whose first character it shares,
    // e.g. "T" then "TP". "TP" before any "T" line throws. A three-character code also lands as a
    // child, so only two levels are kept.
    for (const auto& line : ReadLines(dir / "clc.txt")) {
        const auto parts = Split(line, "\t");
        if (parts.size() != 2) throw std::runtime_error("bad classification line: " + line);
        TVocabCategory c{Trim(parts[0]), Trim(parts[1]), {}};
        if (c.code.size() == 1)
            v.categories.push_back(std::move(c));
        else if (!v.categories.empty() && c.code[0] == v.categories.back().code[0])
            v.categories.back().children.push_back(std::move(c));
        else
            throw std::runtime_error("classification code out of its class: " + line);
    }
    // An ini-like file: a "[code]" line starts a discipline (the first and last characters are cut
    // off), and the "key=value" lines after it fill that discipline. Unknown keys are ignored, and
    // a line without "=" takes the whole line as key with an empty value.
    for (const auto& line : ReadLines(dir / "disciplines.txt")) {
        if (line.front() == '[') {
            v.disciplines.push_back({});
            v.disciplines.back().code = line.substr(1, line.size() - 2);
            continue;
        }
        if (v.disciplines.empty()) throw std::runtime_error("discipline entry before its [code]: " + line);
        auto& d = v.disciplines.back();
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq),
                          value = eq == std::string::npos ? "" : line.substr(eq + 1);
        if (key == "weight")
            d.weight = std::max(1, std::atoi(value.c_str()));
        else if (key == "codes")
            d.codes = List(value);
        else if (key == "journals")
            d.journals = List(value);
        else if (key == "foreign")
            d.foreignJournals = List(value);
        else if (key == "conferences")
            d.conferences = List(value);
        else if (key == "foreignconf")
            d.foreignConferences = List(value);
        else if (key == "words")
            for (const auto& pair : List(value)) {
                // Each ";" item is "Chinese=English". Without "=" the English side stays empty.
                const auto halves = Split(pair, "=");
                d.words.push_back({Trim(halves[0]), halves.size() > 1 ? Trim(halves[1]) : std::string()});
            }
    }
    // Each line is "key=list". A repeated key replaces the earlier list instead of adding to it.
    for (const auto& line : ReadLines(dir / "names.txt")) {
        const size_t eq = line.find('=');
        const std::string key = line.substr(0, eq);
        const auto values = List(line.substr(eq + 1));
        if (key == "surnames")
            v.surnames = values;
        else if (key == "given")
            v.given = values;
        else if (key == "pinyin")
            v.pinyin = values;
        else if (key == "foreignsurnames")
            v.foreignSurnames = values;
        else if (key == "initials")
            v.initials = values;
    }
    // Completeness is checked only after the whole file is read, because a discipline's keys may
    // come in any order.
    for (const auto& d : v.disciplines)
        if (d.words.empty() || d.codes.empty() || d.journals.empty() || d.foreignJournals.empty())
            throw std::runtime_error("discipline " + d.code + " lacks words, codes or journals");
    if (v.surnames.empty() || v.given.empty() || v.pinyin.empty() || v.foreignSurnames.empty() ||
        v.initials.empty())
        throw std::runtime_error("names.txt lacks a list");
    return v;
}

// Writes each category as a Category element with myID, a Caption/Name holding myValue, and a
// Children element. A leaf gets "<Children></Children>" on one line. When inner is filled, it
// starts with a newline and the closing tag is indented to match.
std::string CategoryXml(const std::vector<TVocabCategory>& categories) {
    const auto node = [](const TVocabCategory& c, const std::string& indent, const std::string& inner) {
        return indent + "<Category myID=\"" + XmlEscape(c.code) + "\">\n" + indent +
               "  <Caption><Name myValue=\"" + XmlEscape(c.name) + "\"/></Caption>\n" + indent +
               "  <Children>" + inner + (inner.empty() ? "" : indent + "  ") + "</Children>\n" + indent +
               "</Category>\n";
    };
    // Top categories are indented four spaces and their children six. Only the two levels built by
    // LoadVocabulary are written.
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CategoryResource>\n"
                      "  <Description>中国图书馆分类法（前两级）</Description>\n  <Categories>\n";
    for (const auto& top : categories) {
        std::string inner = top.children.empty() ? "" : "\n";
        for (const auto& sub : top.children)
            inner += node(sub, "      ", "");
        out += node(top, "    ", inner);
    }
    return out + "  </Categories>\n</CategoryResource>\n";
}

} // namespace norix::server
