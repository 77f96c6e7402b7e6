/*
 * Recognises the service's error document in an answer and turns a request result into one problem
 * text. RequestProblem reports the transport failure first and otherwise asks ServiceErrorText,
 * which parses with pugixml only after a cheap size and substring check.
 */
#include "service/ServiceError.h"

#include <pugixml.hpp>

#include "base/Text.h"
#include "service/RequestLayer.h"

namespace norix {

std::optional<std::string> ServiceErrorText(std::string_view answer) {
    // Only a short answer can be an error document; a chapter's data never is one.
    if (answer.size() > 64 * 1024 || answer.find("<Error") == std::string_view::npos) return std::nullopt;
    pugi::xml_document doc;
    if (!doc.load_buffer(answer.data(), answer.size(), pugi::parse_default, pugi::encoding_utf8))
        return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "Error") return std::nullopt;
    const std::string text = Trim(root.text().get());
    if (!text.empty()) return text;
    // With no message text the code attribute is shown instead, e.g. <Error code="42"/> gives
    // "[42]"; a missing attribute gives "[]".
    return "[" + std::string(root.attribute("code").value()) + "]";
}

std::string RequestProblem(const TRequestResult& result) {
    if (!result.ok) return result.error.empty() ? std::string("no answer") : result.error;
    return ServiceErrorText(result.answer).value_or(std::string());
}

} // namespace norix
