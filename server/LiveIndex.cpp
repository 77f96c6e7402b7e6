#include "LiveIndex.h"

#include "import/StoreImporter.h"

namespace norix::server {

namespace {

/// The index a request of this thread pinned (null: none).
thread_local const TSearchIndex* tPinned = nullptr;

/// How long a switched-out index stays alive for callers that did not pin it.
constexpr auto kRetiredLife = std::chrono::seconds(120);

} // namespace

TLiveIndex::TLiveIndex(const std::string& path, std::chrono::milliseconds interval)
    : m_path(path), m_interval(interval), m_current(std::make_shared<const TSearchIndex>(path)) {
    m_watcher = std::jthread([this](std::stop_token stop) { watch(stop); });
}

TLiveIndex::~TLiveIndex() {
    m_watcher.request_stop();
    m_wake.notify_all();
}

const TSearchIndex& TLiveIndex::operator*() const {
    if (tPinned) return *tPinned;
    return *current(); // kept alive by m_current or m_retired
}

std::shared_ptr<const TSearchIndex> TLiveIndex::current() const {
    std::lock_guard lock(m_currentMutex);
    return m_current;
}

TLiveIndex::TPin::TPin(const TLiveIndex& live) : m_index(live.current()), m_previous(tPinned) {
    tPinned = m_index.get();
}

TLiveIndex::TPin::~TPin() {
    tPinned = m_previous;
}

std::shared_ptr<const TSearchIndex> TLiveIndex::next(const TSearchIndex& serving) const {
    // Only what the imports changed is read when they logged it; else the store is loaded whole.
    if (auto updated = TSearchIndex::updated(serving)) return updated;
    return std::make_shared<const TSearchIndex>(m_path);
}

void TLiveIndex::watch(std::stop_token stop) {
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait_for(lock, stop, m_interval, [] { return false; });
        }
        if (stop.stop_requested()) break;
        try {
            const auto serving = current();
            // Read on the watcher's own connection. The index knows the generation it shows, so
            // an import committed while it loaded is still seen as new.
            const long long now = StoreGeneration(serving->connection());
            const auto clock = std::chrono::steady_clock::now();
            while (!m_retired.empty() && clock - m_retired.front().first > kRetiredLife)
                m_retired.pop_front();
            if (now == serving->generation()) continue;
            // Built beside the serving index; requests keep using that one meanwhile.
            auto fresh = next(*serving);
            {
                std::lock_guard lock(m_currentMutex);
                std::swap(m_current, fresh);
            }
            m_retired.emplace_back(clock, std::move(fresh));
            ++m_reloads;
        } catch (const std::exception&) {
            // A store being written may be busy; the next round tries again.
        }
    }
}

} // namespace norix::server
