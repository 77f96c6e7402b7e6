// The server's expression parser: any text gives a tree within the limits or
// a syntax error, and the tree is well formed.

#include <string_view>

#include "Expression.h"
#include "FuzzCheck.h"

namespace {

using norix::fuzz::Check;
using norix::server::TExprNode;

bool IsField(const std::string& name) {
    for (std::string_view field :
         {"TITLE", "KEYWORD", "ABSTRACT", "AU", "YEAR", "FORGC", "FJOUCN", "FUND", "ZCID", "CORE", "_id"})
        if (name == field) return true;
    return false;
}

// Checks one subtree; returns its number of clauses.
int CheckNode(const TExprNode& node, int depth) {
    // Brackets nest up to their limit; chains of NOT and "-" exclusions nest once per clause.
    Check(depth <= 2 * (norix::server::kMaxExpressionDepth + norix::server::kMaxExpressionClauses),
          "the tree is no deeper than the limits allow");
    switch (node.kind) {
    case TExprNode::Kind::Clause:
        Check(node.children.empty(), "a clause has no children");
        Check(node.field.empty() || IsField(node.field), "a clause names a known field or none");
        return 1;
    case TExprNode::Kind::All:
        Check(node.children.empty(), "'everything' has no children");
        return 0;
    case TExprNode::Kind::Minus:
        Check(node.children.size() == 2, "an exclusion has what it keeps and what it removes");
        break;
    default:
        Check(node.children.size() >= 2, "AND and OR join two or more");
    }
    int clauses = 0;
    for (const auto& child : node.children) {
        Check(child != nullptr, "no empty child");
        clauses += CheckNode(*child, depth + 1);
    }
    return clauses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string expression = norix::fuzz::InputText(data, size);
    try {
        const auto tree = norix::server::ParseExpression(expression, IsField);
        Check(tree != nullptr, "a parsed expression has a tree");
        Check(CheckNode(*tree, 0) <= norix::server::kMaxExpressionClauses, "no more clauses than the limit");
        norix::server::DescribeExpression(*tree);
    } catch (const norix::server::TExprError& e) {
        Check(*e.what() != '\0', "a syntax error has a message");
    }
    return 0;
}
