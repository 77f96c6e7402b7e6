#pragma once
// The desktop program's user guide, written once and served in two forms: the help file
// that the menu item "帮助文件" opens (Word 2003 XML) and the help page of "在线求助" (HTML).

#include <string>
#include <vector>

namespace norix::server {

/// One block of a guide section. Consecutive rows form one table; its first row is the head.
struct TGuideBlock {
    enum class Kind { Paragraph, Item, Example, Row };
    Kind kind = Kind::Paragraph;
    std::vector<std::string> texts; ///< one text, or the cells of a row
};

struct TGuideSection {
    std::string title;
    std::vector<TGuideBlock> blocks;
};

class TUserGuide {
public:
    /// The guide of the program as it is.
    TUserGuide();

    const std::string& title() const { return m_title; }
    const std::vector<TGuideSection>& sections() const { return m_sections; }
    /// The help file: a Word 2003 XML document (root w:wordDocument, with its styles).
    std::string wordDocument() const;
    /// The help page: UTF-8 HTML, well-formed as XML, with a table of contents.
    std::string htmlPage() const;

private:
    std::string m_title;
    std::vector<TGuideSection> m_sections;
};

} // namespace norix::server
