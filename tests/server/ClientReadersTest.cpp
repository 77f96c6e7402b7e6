// The client's own fetchers and readers against the server's answers: what the desktop
// client will make of them, not just what the service meant to send.

#include "ServerFixture.h"

#include "query/SearchVocabulary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace norix::server::test {
namespace {

// Checks the client's own readers against live server answers built from the demo and hand stores.
// One test pages through a search set of over 400 hits and matches the number of record elements
// with the total the first data request reports. The other reads organization names from a search
// set, navigation names from a guidance request and author organizations from a data request.
// Occurrences counts non-overlapping matches because it resumes after each match, so "aa" is found
// twice in "aaaa".
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t pos = 0; (pos = text.find(what, pos)) != std::string::npos; pos += what.size())
        ++n;
    return n;
}

TEST(ServerWithClientReaders, SearchSetFetchReadsEveryPage) {
    auto layer = LayerFor(DemoStore());
    // Over 400 hits: the client asks pages 0, 2, 3, ... and must get every record once.
    const auto first = layer.factoryRequest(norix::TFactory::Data, {{"type", "2"},
                                                                    {"dbType", "204"},
                                                                    {"qstr", R"(TITLE:"的")"},
                                                                    {"pagerecno", "200"},
                                                                    {"pageno", "0"},
                                                                    {"fmtType", "0"},
                                                                    {"showup", "false"},
                                                                    {"uid", "0"}});
    // The first request only supplies the total. With 200 records a page, more than 400 hits means
    // at least three pages must be joined.
    const long long total = norix::SearchSetTotalHits(first.answer);
    ASSERT_GT(total, 400);
    const std::string set = norix::FetchSearchSet(layer, 0, R"(TITLE:"的")", "mds_qikan", "0", false);
    EXPECT_TRUE(set.starts_with("<?xml version=\"1.0\" encoding=\"gb2312\"?><Kestrelsoft><Searchset>"));
    // Each record is counted once by its opening tag, so a page that is skipped or read twice
    // changes the count.
    EXPECT_EQ(static_cast<long long>(Occurrences(set, "<Record id=")), total);
    // Every page carries meta elements that the fetcher must drop when it joins pages, so none may
    // survive anywhere in the joined set.
    EXPECT_TRUE(set.find("<meta") == std::string::npos) << "meta elements are cut off every page";
}

TEST(ServerWithClientReaders, SimilarOrganizationsNavigationAndAuthorOrganizations) {
    auto layer = LayerFor(HandStore());
    // The expression starts with a blank and the field list with "@-JGEXT". Each name comes back
    // joined with "@": the name first, then its other names, in the order asserted.
    const std::string set = norix::FetchSearchSet(layer, 1, R"( (NAME:"清华大学") OR (NAME:"浙江"))",
                                                  "mds_org", "@-JGEXT", false);
    const auto names = norix::ReadSearchSetNames(set);
    EXPECT_EQ(names, (std::vector<std::string>{"清华大学@Tsinghua University@清华@清华学堂",
                                               "浙江大学@Zhejiang University@求是书院"}));

    const auto nav =
        layer.factoryRequest(norix::TFactory::Guidance,
                             {{"type", "1"}, {"orgroot", "NAME:大学 OR OLDNAME:大学"}, {"count", "100"}});
    // Guidance type 1 takes an organization root that matches NAME or OLDNAME and asks for up to
    // 100 names, read in answer order.
    EXPECT_EQ(norix::ReadNavigationNames(nav.answer),
              (std::vector<std::string>{"清华大学", "北京大学", "浙江大学"}));

    const auto authors = layer.factoryRequest(norix::TFactory::Data, {{"type", "1"},
                                                                      {"dbType", "19"},
                                                                      {"qstr", "张伟"},
                                                                      {"pagerecno", "200"},
                                                                      {"pageno", "0"},
                                                                      {"fmtType", "2"},
                                                                      {"showup", "false"},
                                                                      {"uid", "1"}});
    auto orgs = norix::ReadAuthorOrganizations(authors.answer);
    // One organization can appear for several records, so the list is sorted and deduplicated
    // first. The expected order is therefore UTF-8 byte order, not answer order.
    std::sort(orgs.begin(), orgs.end());
    orgs.erase(std::unique(orgs.begin(), orgs.end()), orgs.end());
    EXPECT_EQ(orgs, (std::vector<std::string>{"北京大学", "浙江大学", "清华大学"}));
}

} // namespace
} // namespace norix::server::test
