#pragma once
// The full-text tokenizer "norix": one token per CJK character so that a Chinese phrase
// matches inside longer text, Latin-script words as whole case-folded tokens, and a
// barrier token at every punctuation mark so that phrases never run across separators
// ("数据；挖掘" must not match "数据挖掘").

#include <sqlite3.h>

#include <functional>
#include <string>
#include <string_view>

namespace norix::server {

/// The token put where punctuation separates text; no word can produce it.
inline constexpr std::string_view kBarrierToken = "\x01";

/// Calls `emit` for every token of the text in order (barriers included).
void Tokenize(std::string_view text,
              const std::function<void(std::string_view token, int start, int end)>& emit);
/// True when the text yields at least one word token.
bool HasWordToken(std::string_view text);
/// Registers the tokenizer with a connection; throws TDbError when FTS5 is missing.
void RegisterTokenizer(sqlite3* db);

} // namespace norix::server
