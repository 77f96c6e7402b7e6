#pragma once
// Slows down guessing: failed sign-ins (and the answers that tell whether an account or an
// address exists) are counted per account and per client address; after a few, the key is
// refused for a time that doubles with every further failure. Kept in memory: a restart
// forgets it, which costs an attacker a restart of the service per round.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace norix::server {

using TSteadyClock = std::function<std::chrono::steady_clock::time_point()>;

/// Failures a key may have before it is refused for a while.
struct TThrottleLimits {
    int account = 3;
    int address = 20; ///< many users share 127.0.0.1
};
/// The first refusal lasts this long; each further failure doubles it, up to the cap.
inline constexpr std::chrono::seconds kFirstLockout{2};
inline constexpr std::chrono::seconds kMaxLockout{15 * 60};
/// Failures older than this are forgotten.
inline constexpr std::chrono::seconds kFailureMemory{60 * 60};
/// Keys kept at most; beyond it the oldest are forgotten first.
inline constexpr size_t kMaxThrottleKeys = 100000;

class TSignInThrottle {
public:
    /// `clock` tells the time (tests pass their own).
    explicit TSignInThrottle(TSteadyClock clock = &std::chrono::steady_clock::now,
                             TThrottleLimits limits = {});

    /// Whether an attempt on `account` from `address` may be checked now.
    bool allowed(const std::string& account, const std::string& address);
    /// Counts a failed attempt against both keys.
    void failed(const std::string& account, const std::string& address);
    /// A right password clears the account's failures; the address keeps its own, so that an
    /// attacker's own account does not reset the count of its guesses at others.
    void succeeded(const std::string& account);

private:
    struct TKeyState {
        int failures = 0;
        std::chrono::steady_clock::time_point last, lockedUntil;
    };

    bool open(const std::string& key, std::chrono::steady_clock::time_point now);
    void count(const std::string& key, int freeFailures, std::chrono::steady_clock::time_point now);
    void makeRoom(std::chrono::steady_clock::time_point now);

    TSteadyClock m_clock;
    TThrottleLimits m_limits;
    std::mutex m_mutex;
    std::unordered_map<std::string, TKeyState> m_keys;
};

} // namespace norix::server
