/*
 * Builds and reads the topic-recommendation request. RecommendKind and RecommendTopic give the
 * `showup` and `qstr` values, FetchRecommendations posts them to DataFactory.ashx and passes a
 * usable answer to KeyValuesText, which flattens the "Key" elements into one comma text.
 * RecommendationRows splits that text back into rows, and RecommendationFill turns a chosen row
 * into form values. The functions share no state; the order of use is fetch, then rows, then fill.
 */
#include "analysis/Recommendation.h"

#include <pugixml.hpp>

#include "base/Text.h"
#include "service/RequestLayer.h"
#include "service/ServiceError.h"

namespace norix {

namespace {

// CDATA counts as text just like plain character data, so both text walkers collect it.
bool IsText(const pugi::xml_node& node) {
    return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

// The text of a node as the service's reader sees it: every text below it, in order.
// Walked without recursion, so that deep nesting cannot exhaust the stack.
std::string NodeText(pugi::xml_node node) {
    // A null node gives "". A text node is returned as it stands because traverse visits only the
    // descendants of the node it is called on.
    if (!node) return {};
    if (IsText(node)) return node.value();
    struct Walker : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& n) override {
            if (IsText(n)) text += n.value();
            return true;
        }
    } walker;
    // traverse visits descendants in document order, so <a>x<b>y</b>z</a> gives "xyz".
    node.traverse(walker);
    return walker.text;
}

// Every element called `name`, in document order.
std::vector<pugi::xml_node> ElementsNamed(pugi::xml_document& doc, const std::string& name) {
    struct Walker : pugi::xml_tree_walker {
        const std::string& name;
        std::vector<pugi::xml_node> found;
        explicit Walker(const std::string& n) : name(n) {}
        bool for_each(pugi::xml_node& node) override {
            // Only element nodes match. The walk covers the whole document, so nested elements of
            // the same name are each found, the outer one first.
            if (node.type() == pugi::node_element && name == node.name()) found.push_back(node);
            return true;
        }
    } walker(name);
    doc.traverse(walker);
    return walker.found;
}

} // namespace

std::string RecommendKind(int reportTab) {
    return reportTab == 0 ? "true" : "false";
}

std::string RecommendTopic(const std::string& typed) {
    return "\"" + typed + "\"";
}

std::string KeyValuesText(const std::string& answer, const std::string& name) {
    // Anything before the XML declaration is cut off. Without "<?" the whole answer is parsed.
    const size_t start = answer.find("<?");
    const std::string xml = start == std::string::npos ? answer : answer.substr(start);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) return {};
    std::string result;
    for (pugi::xml_node element : ElementsNamed(doc, name)) {
        pugi::xml_node child = element.first_child();
        // Only the first child is trimmed, and up to two following siblings are appended
        // untrimmed. Example: <Key><N> X </N><C>5</C><D>y</D><E>z</E></Key> gives "X,5,y", and the
        // fourth child is dropped. An element without children adds an empty piece, which
        // RecommendationRows later drops.
        std::string s = Trim(NodeText(child));
        for (int more = 0; more < 2 && child; ++more) {
            child = child.next_sibling();
            if (child) s += "," + NodeText(child);
        }
        // Each element's piece is joined to the previous ones by a single comma, with no comma
        // before the first.
        result += (result.empty() ? "" : ",") + s;
    }
    return result;
}

std::string FetchRecommendations(const TRequestLayer& layer, const std::string& topic, int count,
                                 const std::string& kind, std::string* problem) {
    const TRequestResult r =
        layer.simplePost({"DataFactory.ashx", 300000, true, true}, {{"type", "6"},
                                                                    {"dbType", "101"},
                                                                    {"fmtType", "0"},
                                                                    {"qstr", topic},
                                                                    {"pageno", "0"},
                                                                    {"pagerecno", std::to_string(count)},
                                                                    {"CacheState", "0"},
                                                                    {"showup", kind}});
    if (const std::string why = RequestProblem(r); !why.empty()) {
        if (problem) *problem = why;
        return {};
    }
    // A blank answer gives "0" rather than "", so the caller can tell an empty result from a
    // failed request, which returned "" above.
    if (Trim(r.answer).empty()) return "0";
    return KeyValuesText(r.answer, "Key");
}

std::vector<std::string> RecommendationRows(const std::string& text) {
    std::vector<std::string> rows;
    // Empty pieces, such as those from a childless element or from doubled commas, are skipped.
    for (std::string& piece : Split(text, ","))
        if (!piece.empty()) rows.push_back(std::move(piece));
    return rows;
}

TRecommendFill RecommendationFill(int reportTab, const std::string& row, const std::string& typedWord) {
    TRecommendFill fill;
    // Tab 0 fills and expands the organization form with the typed word as keyword. Any other tab
    // keeps the default tab 1 and sets only the person.
    if (reportTab == 0) {
        fill.tab = 0;
        fill.organization = row;
        fill.keyword = typedWord;
        fill.expand = true;
    } else {
        fill.person = row;
    }
    return fill;
}

} // namespace norix
