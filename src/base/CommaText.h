#pragma once
// Comma text: the list form shared by option codes, struck-out lists and batch
// lines. Items are separated by commas and by runs of blanks and control
// characters outside double quotes; a quoted item may hold both.

#include <string>
#include <string_view>
#include <vector>

namespace norix {

/// Splits comma text. A quoted item runs to its closing quote (a doubled quote
/// stands for one) or to the end of the text; a trailing comma gives a trailing
/// empty item. Linear in the length of the text.
std::vector<std::string> SplitCommaText(std::string_view text);

/// Joins items with ",", quoting an item that holds a blank, a control
/// character, a comma or a quote, so that SplitCommaText gives the items back.
std::string JoinCommaText(const std::vector<std::string>& items);

} // namespace norix
