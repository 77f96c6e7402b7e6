/*
 * Builds a reproducible demo store: one seeded generator drives every draw, so the same seed,
 * record count and last year give the same store. Organizations and funds are added first and
 * their ids kept by vocabulary index; then an expert pool, then the records, each drawn from
 * weighted choices of database, discipline, year, words, authors and funds. Counts gathered while
 * records are written become the weights of the completion words added afterwards, and the
 * writer's finish() ends the build.
 */
#include "DemoCorpus.h"

#include "Accounts.h"
#include "StoreWriter.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <set>
#include <stdexcept>

namespace norix::server {

namespace {

/// splitmix64: small, fast and the same on every platform.
class TRandom {
public:
    explicit TRandom(uint64_t seed) : m_state(seed) {}
    uint64_t next() {
        // Each call advances the state by a fixed step and scrambles it, so the sequence depends
        // on the seed alone.
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    size_t below(size_t n) { return n ? static_cast<size_t>(next() % n) : 0; }
    // Keeps the top 53 bits and divides by 2^53, giving a value in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }
    bool chance(double p) { return unit() < p; }
    template <class T> const T& pick(const std::vector<T>& v) { return v[below(v.size())]; }

private:
    uint64_t m_state;
};

/// Draws indexes 0..n-1 with weights 1/(i+1)^s: a few values dominate.
class TSkewed {
public:
    // Stores running sums of the weights; for n=3, s=1 they are 1, 1.5 and 1.833.
    TSkewed(size_t n, double s) {
        double sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum += 1.0 / std::pow(static_cast<double>(i + 1), s);
            m_cumulative.push_back(sum);
        }
    }
    size_t draw(TRandom& r) const {
        // With a total of 1.833, x=1.2 finds 1.5 as the first sum above it, giving index 1; the
        // modulo keeps the index in range if x reaches the last sum.
        const double x = r.unit() * m_cumulative.back();
        return static_cast<size_t>(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), x) -
                                   m_cumulative.begin()) %
               m_cumulative.size();
    }

private:
    std::vector<double> m_cumulative;
};

struct TExpert {
    std::string name;
    std::vector<size_t> orgs;
};

// Shares of the ten databases, in their order (journals dominate).
constexpr double kDbShare[kDatabaseCount] = {45, 10, 10, 5, 8, 3, 2, 1, 12, 4};

// True when every byte is below 0x80, so any multi-byte UTF-8 character makes it false.
bool IsAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The first all-ASCII variant stands for the English name; an organization without one keeps its
// own name.
std::string EnglishName(const TVocabOrg& org) {
    for (const auto& v : org.variants)
        if (IsAscii(v)) return v;
    return org.name;
}

std::string Capitalized(std::string s) {
    // Subtracting 32 turns an ASCII lowercase first letter into its uppercase form; other first
    // bytes stay unchanged.
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    return s;
}

} // namespace

void BuildDemoStore(const std::string& path, const TVocabulary& v, const TDemoOptions& options) {
    if (options.records < 0) throw std::runtime_error("record count must not be negative");
    TRandom rnd(options.seed * 0x2545F4914F6CDD1Dull + 7);
    int lastYear = options.lastYear;
    // Zero asks for the current year from the local clock.
    if (lastYear == 0) {
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        lastYear = tm.tm_year + 1900;
    }
    constexpr int firstYear = 2005;

    // Written in batches of commits; `options.text` is passed through to the writer unchanged.
    TStoreWriter writer(path, TCommitMode::Batches, options.text);
    {
        auto st = writer.database().prepare("SELECT count(*) FROM doc");
        st.step();
        // Counts only the doc table, so the store may already hold other rows.
        if (st.intAt(0) != 0) throw std::runtime_error("the store already holds records");
    }

    // Ids are pushed in vocabulary order, so index o of `v.orgs` maps to `orgIds[o]`, and the same
    // holds for funds.
    std::vector<long long> orgIds, fundIds;
    for (const auto& o : v.orgs)
        orgIds.push_back(writer.addOrg(o.name, o.variants, o.oldNames));
    for (const auto& f : v.funds)
        fundIds.push_back(writer.addFund(f.name, f.variants));

    // Experts: a pool that grows with the corpus; each works at one or two organizations.
    const size_t expertCount = static_cast<size_t>(std::clamp<long long>(options.records / 15, 200, 60000));
    // The pool is a fifteenth of the record count, clamped to 200..60000: 20000 records give 1333
    // experts, 1000 records give 200.
    const TSkewed orgDraw(v.orgs.size(), 0.9);
    std::vector<TExpert> experts;
    for (size_t i = 0; i < expertCount; ++i) {
        TExpert e;
        e.name = rnd.pick(v.surnames) + rnd.pick(v.given);
        e.orgs.push_back(orgDraw.draw(rnd));
        // A second organization equal to the first is dropped, so an expert has one or two
        // distinct ones.
        if (rnd.chance(0.2)) {
            const size_t second = orgDraw.draw(rnd);
            if (second != e.orgs[0]) e.orgs.push_back(second);
        }
        std::vector<std::string> names;
        for (size_t o : e.orgs)
            names.push_back(v.orgs[o].name);
        writer.addExpert(e.name, names);
        experts.push_back(std::move(e));
    }

    std::vector<double> disciplineWeights;
    for (const auto& d : v.disciplines)
        disciplineWeights.push_back(d.weight);
    // Subtracts weights until x goes negative: with the database shares summing to 100, x=50
    // leaves 5 after index 0 and -5 after index 1, so index 1 is chosen; rounding that never goes
    // negative falls to the last index.
    const auto drawWeighted = [&](const auto& weights) {
        double sum = 0;
        for (double w : weights)
            sum += w;
        double x = rnd.unit() * sum;
        for (size_t i = 0; i < std::size(weights); ++i) {
            if ((x -= weights[i]) < 0) return i;
        }
        return std::size(weights) - 1;
    };
    const TSkewed expertDraw(experts.size(), 1.0);
    const TSkewed fundDraw(v.funds.size(), 1.1);
    // One word distribution per discipline, made on its first use.
    std::map<size_t, TSkewed> wordDraws;
    std::vector<double> yearWeights;
    for (int y = firstYear; y <= lastYear; ++y)
        yearWeights.push_back(1.0 + (y - firstYear) * 0.35); // output grows year by year

    std::map<std::string, long long> keywordFreq, orgFreq, fundFreq;
    for (long long n = 0; n < options.records; ++n) {
        TDocRecord r;
        r.db = static_cast<int>(drawWeighted(kDbShare));
        const bool foreign = kDatabases[r.db].foreign;
        const size_t di = drawWeighted(disciplineWeights);
        const TVocabDiscipline& d = v.disciplines[di];
        auto& words = wordDraws.try_emplace(di, d.words.size(), 0.8).first->second;
        r.year = firstYear + static_cast<int>(drawWeighted(yearWeights));
        const double age = lastYear - r.year + 1;
        // Cubing the draw pushes values toward zero; scaled by 40 per year of age, a record of the
        // last year stays below 40 and one twenty years old below 800.
        r.rn = static_cast<int>(std::pow(rnd.unit(), 3.0) * 40.0 * age);

        std::vector<size_t> picked;
        // The bound is drawn afresh at each check and duplicates are skipped, so a record ends
        // with three to five distinct words.
        while (picked.size() < 3 + rnd.below(3)) {
            const size_t w = words.draw(rnd);
            if (std::find(picked.begin(), picked.end(), w) == picked.end()) picked.push_back(w);
        }
        const auto zh = [&](size_t i) { return d.words[picked[i]].zh; };
        const auto en = [&](size_t i) { return d.words[picked[i]].en; };
        // Foreign databases get English titles, abstracts and keywords from the `en` words; the
        // others get Chinese ones from the `zh` words.
        if (foreign) {
            switch (rnd.below(4)) {
            case 0:
                r.title = Capitalized(en(0)) + " based " + en(1) + " for " + en(2);
                break;
            case 1:
                r.title = "A study of " + en(0) + " and " + en(1);
                break;
            case 2:
                r.title = Capitalized(en(0)) + " in " + en(1) + ": methods and applications";
                break;
            default:
                r.title = "Towards " + en(0) + " with " + en(1);
                break;
            }
            r.abstract = "This paper addresses " + en(0) + ". We propose a method based on " + en(1) +
                         ". Experiments show clear gains in " + en(2) + ".";
            for (size_t i = 0; i < picked.size(); ++i)
                r.keywords.push_back(en(i));
        } else {
            switch (rnd.below(4)) {
            case 0:
                r.title = "基于" + zh(0) + "的" + zh(1) + "研究";
                break;
            case 1:
                r.title = zh(0) + "在" + zh(1) + "中的应用";
                break;
            case 2:
                r.title = zh(0) + "与" + zh(1) + "的" + zh(2) + "分析";
                break;
            default:
                r.title = "面向" + zh(0) + "的" + zh(1) + "方法";
                break;
            }
            // Record types without abstracts keep the abstract index smaller, as in real catalogues.
            if (r.db != 7)
                r.abstract = "本文针对" + zh(0) + "问题，提出了一种基于" + zh(1) +
                             "的方法。实验结果表明，该方法在" + zh(2) + "方面具有较好的效果。";
            for (size_t i = 0; i < picked.size(); ++i)
                r.keywords.push_back(zh(i));
        }
        // These counts later weigh the keyword completion words.
        for (const auto& k : r.keywords)
            ++keywordFreq[k];

        // Authors come from the expert pool; their organizations become the record's.
        const size_t authorCount = r.db == 1 ? 1 : 1 + rnd.below(4);
        std::vector<size_t> orgs;
        for (size_t a = 0; a < authorCount; ++a) {
            // Experts are drawn with a skew, so a few of them author many records.
            const TExpert& e = experts[expertDraw.draw(rnd)];
            if (r.db == 1) {
                // Theses: a student writes, an expert supervises.
                r.authors.push_back(rnd.pick(v.surnames) + rnd.pick(v.given));
                r.teachers.push_back(e.name);
            } else if (foreign) {
                // Foreign author names are generated, not the expert's, yet the expert's
                // organizations still go to the record.
                r.authors.push_back(rnd.chance(0.7)
                                        ? v.pinyin[rnd.below(v.pinyin.size())] + " " + rnd.pick(v.initials)
                                        : rnd.pick(v.foreignSurnames) + " " + rnd.pick(v.initials));
            } else {
                r.authors.push_back(e.name);
            }
            // An organization shared by several authors appears once.
            for (size_t o : e.orgs)
                if (std::find(orgs.begin(), orgs.end(), o) == orgs.end()) orgs.push_back(o);
        }
        for (size_t o : orgs) {
            const TVocabOrg& org = v.orgs[o];
            std::string written = foreign ? EnglishName(org) : org.name;
            // Only a non-ASCII last variant is used here, on about 5% of domestic organizations.
            if (!foreign && !org.variants.empty() && rnd.chance(0.05)) {
                const std::string& variant = org.variants.back();
                if (!IsAscii(variant)) written = variant; // an abbreviation as some records write it
            }
            if (!foreign && rnd.chance(0.5)) written += " " + rnd.pick(v.departments);
            r.orgs.push_back(written);
            // Ids stay parallel to the written names, and frequency is counted under the canonical
            // name whatever form was written.
            r.orgIds.push_back(orgIds[o]);
            ++orgFreq[org.name];
        }

        // Only databases 0, 2, 8 and 9 carry a journal or conference name.
        switch (r.db) {
        case 0:
            r.journal = rnd.pick(d.journals);
            break;
        case 2:
            r.journal = rnd.pick(d.conferences);
            break;
        case 8:
            r.journal = rnd.pick(d.foreignJournals);
            break;
        case 9:
            r.journal = rnd.pick(d.foreignConferences);
            break;
        default:
            break;
        }
        // Databases 4 to 7 never carry funds; the others do on about 55% of records.
        if (r.db != 4 && r.db != 5 && r.db != 6 && r.db != 7 && rnd.chance(0.55)) {
            r.fundSupport = true;
            // A set, so a second draw of the same fund adds nothing.
            std::set<size_t> chosen{fundDraw.draw(rnd)};
            if (rnd.chance(0.3)) chosen.insert(fundDraw.draw(rnd));
            for (size_t f : chosen) {
                const TVocabFund& fund = v.funds[f];
                // Foreign records use the fund's first variant when it is all ASCII.
                r.funds.push_back(foreign && !fund.variants.empty() && IsAscii(fund.variants[0])
                                      ? fund.variants[0]
                                      : fund.name);
                r.fundIds.push_back(fundIds[f]);
                ++fundFreq[fund.name];
            }
        }
        // Database 0 may gain core marks and an EI mark, 8 and 9 index names, some depending on
        // the discipline code.
        if (r.db == 0) {
            if (rnd.chance(0.4)) r.core.push_back("1");
            if (rnd.chance(0.25)) r.core.push_back(std::to_string(2 + rnd.below(4)));
            if (rnd.chance(0.08)) r.publisher.push_back("EI");
        } else if (r.db == 8) {
            r.publisher.push_back(rnd.chance(0.7) ? "SCI" : "EI");
            if (d.code[0] == 'R' && rnd.chance(0.5)) r.publisher.push_back("Medline");
            if ((d.code == "F2" || d.code == "G4") && rnd.chance(0.6)) r.publisher.push_back("SSCI");
        } else if (r.db == 9) {
            r.publisher.push_back(rnd.chance(0.6) ? "CPCIS" : "EI");
        }
        r.zcid.push_back(rnd.pick(d.codes));
        char ident[32];
        // The database's code followed by the record's 1-based number padded to eight digits: n=41
        // gives the code then 00000042.
        std::snprintf(ident, sizeof ident, "%s%08lld", std::string(kDatabases[r.db].code).c_str(), n + 1);
        r.ident = ident;
        writer.addDoc(r);
        // Reports every 50000 records, not at the end of a smaller remainder.
        if (options.progress && (n + 1) % 50000 == 0) options.progress(n + 1);
    }

    // Each keyword, Chinese and English, is added with its count; a word never drawn gets zero.
    for (const auto& d : v.disciplines)
        for (const auto& w : d.words) {
            writer.addWord(0, w.zh, keywordFreq[w.zh]);
            if (!w.en.empty()) {
                writer.addWord(0, w.en, keywordFreq[w.en]);
                writer.addTranslation(w.zh, w.en);
            }
        }
    for (const auto& o : v.orgs) {
        // The canonical name weighs one more than each variant, so it has weight 1 even when no
        // record used it.
        writer.addWord(1, o.name, orgFreq[o.name] + 1);
        for (const auto& name : o.variants)
            writer.addWord(1, name, orgFreq[o.name]);
    }
    for (const auto& f : v.funds) {
        writer.addWord(2, f.name, fundFreq[f.name] + 1);
        for (const auto& name : f.variants)
            writer.addWord(2, name, fundFreq[f.name]);
    }
    // The seed and record count are recorded beside the build time.
    writer.setMeta("built", NowText());
    writer.setMeta("seed", std::to_string(options.seed));
    writer.setMeta("records", std::to_string(options.records));
    writer.finish();
}

} // namespace norix::server
