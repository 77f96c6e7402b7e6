/*
 * Counts failures in one map under a single mutex, keyed by account and by client address. allowed
 * checks that neither key is locked, and failed counts against both keys with separate free
 * allowances. succeeded clears the account key only. When a new key would exceed kMaxThrottleKeys,
 * makeRoom drops idle entries, then the least recently failed ones. open, count and makeRoom
 * expect the caller to hold m_mutex.
 */
#include "SignInThrottle.h"

#include <algorithm>

namespace norix::server {

namespace {
// Account and address keys live in one map; the prefixes keep them apart.
std::string AccountKey(const std::string& account) {
    return "a\n" + account;
}
std::string AddressKey(const std::string& address) {
    return "i\n" + address;
}
} // namespace

TSignInThrottle::TSignInThrottle(TSteadyClock clock, TThrottleLimits limits)
    : m_clock(std::move(clock)), m_limits(limits) {}

bool TSignInThrottle::allowed(const std::string& account, const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    return open(AccountKey(account), now) && open(AddressKey(address), now);
}

void TSignInThrottle::failed(const std::string& account, const std::string& address) {
    std::lock_guard lock(m_mutex);
    const auto now = m_clock();
    count(AccountKey(account), m_limits.account, now);
    count(AddressKey(address), m_limits.address, now);
}

void TSignInThrottle::succeeded(const std::string& account) {
    std::lock_guard lock(m_mutex);
    m_keys.erase(AccountKey(account));
}

// A key is open when it was never counted or its lock has run out.
bool TSignInThrottle::open(const std::string& key, std::chrono::steady_clock::time_point now) {
    const auto it = m_keys.find(key);
    return it == m_keys.end() || it->second.lockedUntil <= now;
}

void TSignInThrottle::count(const std::string& key, int freeFailures,
                            std::chrono::steady_clock::time_point now) {
    if (!m_keys.count(key)) makeRoom(now);
    TKeyState& state = m_keys[key];
    // Failures after more than kFailureMemory of quiet start again from zero; this also covers a
    // new entry, whose last is the clock's epoch.
    if (now - state.last > kFailureMemory) state.failures = 0;
    state.last = now;
    if (++state.failures <= freeFailures) return;
    // With account limit 3, failure 4 locks for 2 s, failure 5 for 4 s, and failure 12 for 512 s.
    // From failure 13 on, the 1024 s is capped at 900 s. The limit of 20 keeps the shift within
    // range.
    const int doublings = std::min(state.failures - freeFailures - 1, 20);
    state.lockedUntil = now + std::min<std::chrono::seconds>(kFirstLockout * (1LL << doublings), kMaxLockout);
}

void TSignInThrottle::makeRoom(std::chrono::steady_clock::time_point now) {
    // Runs only when a new key is about to be added and the map is full.
    if (m_keys.size() < kMaxThrottleKeys) return;
    std::erase_if(m_keys, [&](const auto& entry) {
        return entry.second.lockedUntil <= now && now - entry.second.last > kFailureMemory;
    });
    // Evicts one entry at a time, the one with the oldest last failure, until there is room; each
    // step scans the whole map.
    while (m_keys.size() >= kMaxThrottleKeys) {
        const auto oldest = std::min_element(m_keys.begin(), m_keys.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        m_keys.erase(oldest);
    }
}

} // namespace norix::server
