#pragma once
// The committed vocabularies behind the demo corpus and the category file:
// organizations with variants and former names, funds, the classification's top two
// levels, topic words and journals per discipline, and parts of person names.

#include <string>
#include <vector>

namespace norix::server {

struct TVocabOrg {
    std::string name;
    std::vector<std::string> variants;
    std::vector<std::string> oldNames;
};

struct TVocabFund {
    std::string name;
    std::vector<std::string> variants;
};

struct TVocabCategory {
    std::string code, name;
    std::vector<TVocabCategory> children;
};

struct TVocabWord {
    std::string zh, en;
};

struct TVocabDiscipline {
    std::string code;
    int weight = 1;
    std::vector<std::string> codes, journals, foreignJournals, conferences, foreignConferences;
    std::vector<TVocabWord> words;
};

struct TVocabulary {
    std::vector<TVocabOrg> orgs;
    std::vector<std::string> departments;
    std::vector<TVocabFund> funds;
    std::vector<TVocabCategory> categories;
    std::vector<TVocabDiscipline> disciplines;
    std::vector<std::string> surnames, given, pinyin, foreignSurnames, initials;
};

/// Loads every vocabulary file of `folder`; throws std::runtime_error naming a missing or empty file.
TVocabulary LoadVocabulary(const std::string& folder);

/// The classification in the form the client's navigation dialog reads: the document
/// element's last child holds the top categories; a category's code is its attribute
/// "myID", its name the attribute "myValue" of its first child's first child, and its
/// sub-categories are the children of its last child.
std::string CategoryXml(const std::vector<TVocabCategory>& categories);

} // namespace norix::server
