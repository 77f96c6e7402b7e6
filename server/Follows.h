#pragma once
// Follows: subjects the service watches for a user. Each follow keeps its type digit, its
// caption and the expression that finds its literature; the current count is worked out
// from the expression whenever the client asks.

#include "Database.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace norix::server {

/// One stored follow.
struct TFollow {
    long long id = 0;
    int type = 0;        ///< 1 person, 2 organization, 3 discipline, 4 fund, 5 topic, 6 combined
    std::string caption; ///< the keywords as the client sent them
    std::string expression;
};

/// Longest caption and expression a follow may hold, and follows per user.
inline constexpr size_t kMaxFollowCaptionBytes = 1000;
inline constexpr size_t kMaxFollowsPerUser = 500;

class TFollows {
public:
    /// Uses the follow table through `db` (the caller's own connection).
    explicit TFollows(TDatabase& db) : m_db(db) {}

    /// Adds or, for a caption the user follows already under this type, replaces the
    /// expression. False when the user has kMaxFollowsPerUser follows already.
    bool add(long long uid, int type, const std::string& caption, const std::string& expression);
    /// Removes one follow; false when there was none.
    bool remove(long long uid, int type, const std::string& caption);
    /// The user's follows in the order they were added.
    std::vector<TFollow> list(long long uid);
    std::optional<TFollow> find(long long uid, int type, const std::string& caption);

private:
    TDatabase& m_db;
};

/// What Get_NorixGuanZPings receives: the report form's fields.
struct TSubjectFields {
    int dirType = 0; ///< 1 organization, 2 person, 3 topic, 4 fund, 5 discipline, 6 combined
    std::string org, topic, discipline, person, fund, userFields, coreLists;
    bool english = false; ///< also seek the English forms of topic words
};

/// The expression of a report subject, or empty when the subject field of its type is empty.
/// `english` maps a Chinese topic word to its English form.
std::string SubjectExpression(const TSubjectFields& s,
                              const std::function<std::string(const std::string&)>& english);

} // namespace norix::server
