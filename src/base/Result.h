#pragma once
// What an operation gives back: its value, or why there is none. The text of an error is
// what a user reads; the callers (windows, the CLI) decide whether it becomes a box, a log
// line or a line on stderr.

#include <string>
#include <utility>
#include <variant>

namespace norix {

enum class TErrorCode {
    Failed,      ///< the operation ran and did not succeed (the service refused, an answer was broken)
    Unreachable, ///< no answer came: the service could not be reached or stopped sending
};

struct TError {
    TErrorCode code = TErrorCode::Failed;
    std::string text;   ///< for the user
    std::string detail; ///< for the log: the lower layer's own words, empty when none
};

template <class T> class [[nodiscard]] TResult {
public:
    TResult(T value) : m_value(std::move(value)) {}
    TResult(TError error) : m_value(std::move(error)) {}

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    /// The value; only when ok().
    const T& value() const { return std::get<0>(m_value); }
    T& value() { return std::get<0>(m_value); }
    /// The value, or `fallback` when there is none.
    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }
    /// Why there is no value; only when !ok().
    const TError& error() const { return std::get<1>(m_value); }

private:
    std::variant<T, TError> m_value;
};

/// An operation without a value: success, or its error.
template <> class [[nodiscard]] TResult<void> {
public:
    TResult() = default;
    TResult(TError error) : m_error(std::move(error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }
    const TError& error() const { return m_error; }

private:
    TError m_error;
    bool m_ok = true;
};

} // namespace norix
