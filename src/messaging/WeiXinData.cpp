/*
 * Parses the GetWechatData answer into report requests. Each element child of the document element
 * is one record, read through its children id, stype, search, builds and jgname.
 */
#include "messaging/WeiXinData.h"

#include <climits>
#include <pugixml.hpp>

#include "base/ConvertError.h"
#include "base/Text.h"

namespace norix {

namespace {

// Parses the child's text as a wider integer and rejects values outside int; e.g. "3000000000" is
// above INT_MAX and throws NotInteger with that text.
int ToInt(const pugi::xml_node& record, const char* name) {
    const std::string text = record.child(name).text().get();
    const auto v = ParseInt(text);
    if (!v || *v < INT_MIN || *v > INT_MAX) throw TConvertError::NotInteger(text);
    return static_cast<int>(*v);
}

} // namespace

std::optional<std::vector<TWeiXinData>> ReadWeiXinList(const std::string& answer) {
    pugi::xml_document doc;
    // A broken document may still have given a partial tree; it counts as no document.
    if (!doc.load_buffer(answer.data(), answer.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (!root) return std::nullopt;
    std::vector<TWeiXinData> list;
    // Record element names are not checked, and text or comment nodes between records are skipped.
    // A missing stype or search child gives an empty string.
    for (pugi::xml_node record = root.first_child(); record; record = record.next_sibling()) {
        if (record.type() != pugi::node_element) continue;
        TWeiXinData w;
        w.id = ToInt(record, "id");
        w.stype = record.child("stype").text().get();
        w.search = record.child("search").text().get();
        w.builds = ToInt(record, "builds");
        if (const pugi::xml_node jg = record.child("jgname")) w.jgname = jg.text().get();
        list.push_back(std::move(w));
    }
    return list;
}

} // namespace norix
