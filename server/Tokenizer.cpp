/*
 * Cuts text into search tokens and registers that cutting as an SQLite FTS5 tokenizer, so stored
 * rows and query phrases are split the same way. Tokenize folds each code point and gives each CJK
 * character a token of its own. It gathers runs of word characters into one token and puts a
 * single barrier token for each stretch of punctuation. The FTS5 callbacks only forward its tokens
 * with their byte offsets into the original text.
 */
#include "Tokenizer.h"

#include "Database.h"
#include "TextUtil.h"

#include <cstring>

namespace norix::server {

void Tokenize(std::string_view text, const std::function<void(std::string_view, int, int)>& emit) {
    std::string word;
    int wordStart = 0;
    bool lastWasBarrier = true; // no barrier at the very start
    const auto flushWord = [&](int end) {
        if (!word.empty()) {
            emit(word, wordStart, end);
            word.clear();
            lastWasBarrier = false;
        }
    };
    for (size_t pos = 0; pos < text.size();) {
        const int start = static_cast<int>(pos);
        const char32_t cp = FoldChar(NextCodePoint(text, pos));
        const int end = static_cast<int>(pos);
        if (IsCjk(cp)) {
            flushWord(start);
            std::string one;
            AppendUtf8(one, cp);
            emit(one, start, end);
            lastWasBarrier = false;
        } else if (IsWordChar(cp)) {
            if (word.empty()) wordStart = start;
            AppendUtf8(word, cp);
        } else {
            flushWord(start);
            // Blanks separate words without a gap: "data mining" is a phrase across a blank.
            const bool blank = cp <= ' ' || cp == 0x3000 || cp == 0xA0;
            // Blanks neither emit a token nor reset the flag, so "a, ,b" gives a, barrier, b.
            // Punctuation before any token gives nothing, but trailing punctuation still yields a
            // barrier. In "数据；挖掘", '；' folds to ';', giving the tokens 数, 据, barrier, 挖, 掘.
            if (!blank && !lastWasBarrier) {
                emit(kBarrierToken, start, end);
                lastWasBarrier = true;
            }
        }
    }
    flushWord(static_cast<int>(text.size()));
}

bool HasWordToken(std::string_view text) {
    bool found = false;
    Tokenize(text, [&](std::string_view token, int, int) {
        if (token != kBarrierToken) found = true;
    });
    return found;
}

namespace {

int TokenizerCreate(void*, const char**, int, Fts5Tokenizer** out) {
    // The tokenizer keeps no state, so every instance is the address of one static int and the
    // delete callback frees nothing.
    static int instance = 0;
    *out = reinterpret_cast<Fts5Tokenizer*>(&instance);
    return SQLITE_OK;
}

void TokenizerDelete(Fts5Tokenizer*) {}

int TokenizerRun(Fts5Tokenizer*, void* ctx, int, const char* text, int length,
                 int (*xToken)(void*, int, const char*, int, int, int)) {
    int rc = SQLITE_OK;
    // Queries are tokenized alike: a barrier inside a query phrase stays, so "数据；挖掘" still finds itself.
    Tokenize(std::string_view(text, static_cast<size_t>(length)),
             [&](std::string_view token, int start, int end) {
                 // After the first failing xToken the remaining tokens are skipped and that
                 // failure code is returned.
                 if (rc != SQLITE_OK) return;
                 rc = xToken(ctx, 0, token.data(), static_cast<int>(token.size()), start, end);
             });
    return rc;
}

fts5_api* GetFts5Api(sqlite3* db) {
    fts5_api* api = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // fts5(?1) writes the API pointer through the bound pointer of type "fts5_api_ptr". When FTS5
    // is missing the prepare fails, and nullptr comes back.
    if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_pointer(stmt, 1, &api, "fts5_api_ptr", nullptr);
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return api;
}

} // namespace

void RegisterTokenizer(sqlite3* db) {
    fts5_api* api = GetFts5Api(db);
    if (!api) throw TDbError("SQLite lacks FTS5");
    static fts5_tokenizer tokenizer{TokenizerCreate, TokenizerDelete, TokenizerRun};
    if (api->xCreateTokenizer(api, "norix", nullptr, &tokenizer, nullptr) != SQLITE_OK)
        throw TDbError("cannot register the norix tokenizer");
}

} // namespace norix::server
