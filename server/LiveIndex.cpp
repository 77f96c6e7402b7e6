#include "LiveIndex.h"

#include "import/StoreImporter.h"

namespace norix::server {

namespace {

/// The index a request of this thread pinned (null: none).
thread_local const TSearchIndex* tPinned = nullptr;

/// How long a switched-out index stays alive for callers that did not pin it.
constexpr auto kRetiredLife = std::chrono::seconds(120);

std::string GenerationOf(TDatabase& db) {
    // A missing key reads as the empty generation.
    TStatement st = db.prepare("SELECT value FROM meta WHERE key=?1");
    st.bind(1, kStoreGenerationKey);
    return st.step() ? st.textAt(0) : std::string();
}

std::string FirstGeneration(const std::string& path) {
    try {
        TDatabase db(path, false);
        return GenerationOf(db);
    } catch (const std::exception&) {
        return "?"; // unknown: the watcher's first look then loads the index again
    }
}

} // namespace

TLiveIndex::TLiveIndex(const std::string& path, std::chrono::milliseconds interval)
    : m_path(path), m_interval(interval), m_firstGeneration(FirstGeneration(path)),
      m_current(std::make_shared<const TSearchIndex>(path)) {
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

std::string TLiveIndex::generation() const {
    // Read on the watcher's own connection.
    return GenerationOf(current()->connection());
}

void TLiveIndex::watch(std::stop_token stop) {
    std::string seen = m_firstGeneration;
    while (!stop.stop_requested()) {
        {
            std::unique_lock lock(m_wakeMutex);
            m_wake.wait_for(lock, stop, m_interval, [] { return false; });
        }
        if (stop.stop_requested()) break;
        try {
            const std::string now = generation();
            const auto clock = std::chrono::steady_clock::now();
            while (!m_retired.empty() && clock - m_retired.front().first > kRetiredLife)
                m_retired.pop_front();
            if (now == seen) continue;
            // Loaded beside the serving index; requests keep using that one meanwhile.
            auto fresh = std::make_shared<const TSearchIndex>(m_path);
            {
                std::lock_guard lock(m_currentMutex);
                std::swap(m_current, fresh);
            }
            m_retired.emplace_back(clock, std::move(fresh));
            seen = now;
            ++m_reloads;
        } catch (const std::exception&) {
            // A store being written may be busy; the next round tries again.
        }
    }
}

} // namespace norix::server
