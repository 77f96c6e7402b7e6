// The export readers on real exports of literature databases and reference managers: record
// counts, fields compared with the files, organizations reduced from address lines, and the
// encodings (UTF-8 with and without a mark, UTF-16, GB18030).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Affiliation.h"
#include "ExportReader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace norix::server {

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The bytes of a real export, or nothing (the test is then skipped) when the folder is absent.
std::optional<std::string> RealFile(const std::string& name) {
    // Binary mode keeps every byte as stored, so UTF-16 files and the line feeds later counted
    // reach ReadExport unchanged; a missing folder or file leaves the stream failed and gives
    // nullopt.
    std::ifstream in(std::filesystem::path(NORIX_REALDATA_DIR) / name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    // Copies the whole stream buffer into the string in one pass.
    bytes << in.rdbuf();
    return bytes.str();
}

// Declares var##Bytes and var in the calling scope. GTEST_SKIP returns from the enclosing
// function, so the macro works only directly in a test body. The skip message joins
// NORIX_REALDATA_DIR as a string literal. The format is left to ReadExport's own detection.
#define READ_REAL(var, name)                                                                                 \
    const auto var##Bytes = RealFile(name);                                                                  \
    if (!var##Bytes) GTEST_SKIP() << "real exports not found in " NORIX_REALDATA_DIR;                        \
    const TExportRead var = ReadExport(*var##Bytes, std::nullopt)

// Returns the first record whose title begins with start, since rfind at position 0 is a prefix
// test. The reference points into read.records, so read must outlive it. A missing title throws,
// which gtest reports as a failure of the test rather than a crash.
const TImportRecord& WithTitle(const TExportRead& read, const std::string& start) {
    const auto it = std::find_if(read.records.begin(), read.records.end(),
                                 [&](const TImportRecord& r) { return r.title.rfind(start, 0) == 0; });
    if (it == read.records.end()) throw std::runtime_error("no record titled " + start);
    return *it;
}

} // namespace

// One real export and what reading it must give: the detected format and encoding, and how many
// records are read and how many rejected.
struct TRealFileCase {
    const char* file;
    TExportFormat format;
    TExportEncoding encoding;
    size_t records; ///< as the folder's README counts them
    size_t rejected;
};

class RealExport : public ::testing::TestWithParam<TRealFileCase> {};

TEST_P(RealExport, IsRecognisedAndReadWhole) {
    const TRealFileCase c = GetParam();
    READ_REAL(read, c.file);
    EXPECT_EQ(read.format, c.format);
    EXPECT_EQ(read.encoding, c.encoding);
    EXPECT_EQ(read.readCount(), c.records);
    EXPECT_EQ(read.rejected.size(), c.rejected);
    for (const auto& r : read.records) {
        EXPECT_FALSE(r.title.empty());
        // Lines are counted from 1, so 0 would mean no line was recorded for the record.
        EXPECT_GT(r.line, 0) << r.title;
        // authorOrgs runs parallel to authors, one entry per author even when that entry holds no
        // organization.
        EXPECT_EQ(r.authorOrgs.size(), r.authors.size()) << r.title;
    }
    // In these files a record is refused only for lacking a title; any other reason fails here
    // with the file and line.
    for (const auto& r : read.rejected)
        EXPECT_EQ(r.reason, "record has no title") << c.file << " line " << r.line;
}

INSTANTIATE_TEST_SUITE_P(
    Files, RealExport,
    ::testing::Values(
        TRealFileCase{"wos_plaintext.txt", TExportFormat::Wos, TExportEncoding::Utf8, 50, 0},
        TRealFileCase{"wos_tab_delimited_win_utf8.txt", TExportFormat::WosTab, TExportEncoding::Utf8, 50, 0},
        TRealFileCase{"wos_tab_delimited_win_utf16.txt", TExportFormat::WosTab, TExportEncoding::Utf16, 50,
                      0},
        TRealFileCase{"example.ris", TExportFormat::Ris, TExportEncoding::Utf8, 25, 0},
        TRealFileCase{"scopus.csv", TExportFormat::Scopus, TExportEncoding::Utf8, 58, 0},
        TRealFileCase{"beebe_typeset.bib", TExportFormat::Bibtex, TExportEncoding::Utf8, 899, 0},
        TRealFileCase{"biblatex-gb7714-2015_example.bib", TExportFormat::Bibtex, TExportEncoding::Utf8, 441,
                      24},
        TRealFileCase{"xeCJK_utf8.bib", TExportFormat::Bibtex, TExportEncoding::Utf8, 1, 0},
        TRealFileCase{"xeCJK_gb18030.bib", TExportFormat::Bibtex, TExportEncoding::Gb18030, 1, 0},
        TRealFileCase{"pubmed_result2.txt", TExportFormat::Medline, TExportEncoding::Utf8, 4, 0},
        TRealFileCase{"entrez_pubmed4.xml", TExportFormat::PubmedXml, TExportEncoding::Utf8, 1, 0}),
    [](const auto& info) {
        // Parameter names may hold only letters, digits and underscores, so "xeCJK_gb18030.bib"
        // becomes "xeCJK_gb18030_bib"; the cast keeps isalnum away from negative char values.
        std::string name = info.param.file;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

TEST(WosExport, KeepsAddressesFundsAndCitations) {
    READ_REAL(read, "wos_plaintext.txt");
    const TImportRecord& r = WithTitle(read, "Reactome: a database of reactions");
    EXPECT_EQ(r.ut, "WOS:000285831700110");
    EXPECT_EQ(r.doi, "10.1093/nar/gkq1018");
    EXPECT_EQ(r.year, 2011);
    EXPECT_EQ(r.timesCited, 256);
    EXPECT_EQ(r.journal, "NUCLEIC ACIDS RESEARCH");
    EXPECT_EQ(r.authors.front(), "Croft, David");
    // C1 "[Authors] Org, Dept, City, Country": the organization is the part before the department.
    EXPECT_THAT(r.orgs, ElementsAre("Ontario Inst Canc Res Informat & Biocomp",
                                    "Wellcome Trust Genome Campus", "St Johns Univ", "NYU", "US FDA",
                                    "CUNY Hunter Coll", "Cold Spring Harbor Lab", "Univ Toronto"));
    // find yields authors.end() when the name is absent, which makes wu equal to the size; the
    // assert then stops the test before authorOrgs is indexed out of range.
    const size_t wu = std::find(r.authors.begin(), r.authors.end(), "Wu, Guanming") - r.authors.begin();
    ASSERT_LT(wu, r.authors.size());
    EXPECT_THAT(r.authorOrgs[wu], ElementsAre("Ontario Inst Canc Res Informat & Biocomp"));
    EXPECT_THAT(r.funds,
                ElementsAre("National Human Genome Research Institute at the National Institutes of Health",
                            "European Union", "Ontario Institute for Cancer Research"));
    EXPECT_THAT(r.keywords, Contains("PHYLOGENETIC TREES"));

    const TImportRecord& first = read.records.front();
    EXPECT_THAT(first.orgs, ElementsAre("Univ Michigan", "Stanford Univ"));
    EXPECT_EQ(first.title,
              "Knowledge networks as channels and conduits: The effects of spillovers in the Boston "
              "biotechnology community");
    // The record's line is that of its PT line, after the two header lines FN and VR.
    EXPECT_EQ(first.line, 3);
    const auto withFunds = std::count_if(read.records.begin(), read.records.end(),
                                         [](const TImportRecord& r) { return !r.funds.empty(); });
    // Eleven of the fifty records carry funding text; the rest must give an empty funds list.
    EXPECT_EQ(withFunds, 11);
}

// Each case puts the byte-order mark first, so the encoding is UTF-8 however malformed the rest
// is. Each stray byte of a cut or invalid sequence must come out as its own U+FFFD, and the text
// around it must survive, as "kept" after the FF FE pair shows.
TEST(ExportReading, MarkedUtf8WithMalformedBytesReachesTheReadersWellFormed) {
    // A multi-byte sequence cut off at a value's end once made bibutils read past the value.
    const std::string bom = "\xEF\xBB\xBF", replaced = "\xEF\xBF\xBD";
    const struct {
        std::string bytes, title;
    } cases[] = {
        {bom + "@article{k, title={Caf\xC3}}\n", "Caf" + replaced},
        // bibutils turns a lone \' into the acute accent U+00B4.
        {bom + "@article{k, title={A \\'\xE5\x9B}}\n", "A \xC2\xB4" + replaced + replaced},
        {bom + "TY  - JOUR\nTI  - End\xF0\x9F\nER  - \n", "End" + replaced + replaced},
        {bom + "TY  - JOUR\nTI  - \xFF\xFEkept\nER  - \n", replaced + replaced + "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const TExportRead read = ReadExport(c.bytes, std::nullopt);
        EXPECT_EQ(read.encoding, TExportEncoding::Utf8);
        // ASSERT rather than EXPECT, so records[0] below is never read from an empty vector.
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].title, c.title);
    }
}

// Reads a file once as it is and once as many copies of its records, then matches every copy's
// records to the original's.
TEST(ExportReading, FilesLargerThanOnePieceGiveTheRecordsOfTheirParts) {
    // Web of Science and RIS files go to bibutils in pieces of a few MiB: a file made of many
    // copies of a real one must give every copy's records, with their own lines and addresses.
    for (const char* name : {"wos_plaintext.txt", "example.ris"}) {
        SCOPED_TRACE(name);
        READ_REAL(one, name);
        const std::string& bytes = *oneBytes;
        // The records of the file without the Web of Science header (FN, VR) and end (EF) lines.
        const size_t first = bytes.find("\nPT ") == std::string::npos ? 0 : bytes.find("\nPT ") + 1;
        const size_t end = bytes.rfind("\nEF") == std::string::npos ? bytes.size() : bytes.rfind("\nEF") + 1;
        const std::string body = bytes.substr(first, end - first);
        // Each copy shifts the lines of the records after it by the body's count of line feeds.
        const int bodyLines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
        // Enough copies to pass 10 MiB: a body of 200,000 bytes gives 10,485,760 / 200,000 + 1 =
        // 53 copies, about 10.6 MB, so piece boundaries fall inside records.
        const size_t copies = (10u << 20) / body.size() + 1;
        // The header and the trailer appear once around the copies, as in a real export.
        std::string big = bytes.substr(0, first);
        for (size_t c = 0; c < copies; ++c)
            big += body;
        big += bytes.substr(end);
        const TExportRead many = ReadExport(big, std::nullopt);
        const size_t n = one.records.size();
        ASSERT_EQ(many.records.size(), copies * n);
        for (size_t i = 0; i < many.records.size(); ++i) {
            // Record i is the (i % n)-th record of copy i / n: with n = 50, record 120 is record
            // 20 of copy 2.
            const TImportRecord &r = many.records[i], &o = one.records[i % n];
            ASSERT_EQ(r.title, o.title) << i;
            // In that example the line must be the original's line plus 2 × bodyLines.
            ASSERT_EQ(r.line, o.line + static_cast<int>(i / n) * bodyLines) << i;
            ASSERT_EQ(r.authorOrgs, o.authorOrgs) << i;
            ASSERT_EQ(r.orgs, o.orgs) << i;
        }
    }
}

TEST(ExportReading, LargeFilesInEachEncodingGiveTheRecordsOfTheirParts) {
    // Files are decoded a few MiB at a time: copies of a real file's rows, UTF-8 and UTF-16,
    // must read across every cut with their own lines.
    for (const char* name : {"wos_tab_delimited_win_utf8.txt", "wos_tab_delimited_win_utf16.txt"}) {
        SCOPED_TRACE(name);
        READ_REAL(one, name);
        const std::string& bytes = *oneBytes;
        const bool utf16 = one.encoding == TExportEncoding::Utf16;
        // The header line ends at the first line feed ("\n\0" in UTF-16 little-endian).
        const size_t bodyStart = utf16 ? bytes.find(std::string("\n\0", 2)) + 2 : bytes.find('\n') + 1;
        const std::string body = bytes.substr(bodyStart);
        // As above, the copies push the file past 10 MiB so decoding cuts land inside rows.
        const size_t copies = (10u << 20) / body.size() + 1;
        std::string big = bytes.substr(0, bodyStart);
        for (size_t c = 0; c < copies; ++c)
            big += body;
        const TExportRead many = ReadExport(big, std::nullopt);
        // The big file must be detected with the same encoding as the file its rows came from.
        EXPECT_EQ(many.encoding, one.encoding);
        const size_t n = one.records.size();
        // Counts line feeds by code unit: every '\n' byte in UTF-8, and in UTF-16 only a 0x0A byte
        // at a step of two followed by a zero byte, so 0x0A bytes inside other characters are not
        // counted.
        int bodyLines = 0;
        for (size_t i = 0; i < body.size(); i += utf16 ? 2 : 1)
            bodyLines += body[i] == '\n' && (!utf16 || body[i + 1] == '\0');
        ASSERT_EQ(many.records.size(), copies * n);
        for (size_t i = 0; i < many.records.size(); ++i) {
            const TImportRecord &r = many.records[i], &o = one.records[i % n];
            ASSERT_EQ(r.title, o.title) << i;
            ASSERT_EQ(r.abstract, o.abstract) << i;
            ASSERT_EQ(r.orgs, o.orgs) << i;
            // Each copy's rows shift by the body's line count, just as in the piece test above.
            ASSERT_EQ(r.line, o.line + static_cast<int>(i / n) * bodyLines) << i;
        }
    }
}

TEST(ExportReading, AFileWithoutAMarkIsUtf8OnlyWhenAllOfItIs) {
    // GB18030 bytes that first appear beyond the first piece still decide the whole file.
    const std::string title(1000, 't');
    const auto record = [&](int n, const std::string& t) {
        return "PMID- " + std::to_string(n) + "\nTI  - " + t + "\n\n";
    };
    std::string utf8, gb;
    int n = 1;
    // Filler grows to at least 3 × kPieceBytes before the last record is added, so that record
    // lies beyond the first piece wherever the filler ends.
    while (utf8.size() < 3 * TExportStream::kPieceBytes)
        utf8 += record(n++, title);
    // Both files share the filler and differ only in the bytes of the last title.
    gb = utf8 + record(n, "\xD6\xD0\xCE\xC4"); // "中文" in GB18030
    utf8 += record(n, "\xE4\xB8\xAD\xE6\x96\x87");
    const TExportRead asUtf8 = ReadExport(utf8, std::nullopt), asGb = ReadExport(gb, std::nullopt);
    EXPECT_EQ(asUtf8.encoding, TExportEncoding::Utf8);
    EXPECT_EQ(asGb.encoding, TExportEncoding::Gb18030);
    // n numbers the last record, so each file holds n records: n - 1 fillers and the last one.
    ASSERT_EQ(asUtf8.records.size(), static_cast<size_t>(n));
    ASSERT_EQ(asGb.records.size(), static_cast<size_t>(n));
    // The GB18030 title comes out as UTF-8, the same bytes the UTF-8 file holds.
    EXPECT_EQ(asGb.records.back().title, "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(asUtf8.records.back().title, asGb.records.back().title);
    EXPECT_EQ(asGb.records.back().line, 3 * (n - 1) + 1);
    // Filler titles are ASCII and must read the same after the whole file is decoded as GB18030.
    EXPECT_EQ(asGb.records[1].title, title);
}

TEST(WosExport, TabDelimitedFormsGiveTheRecordsOfThePlainText) {
    READ_REAL(plain, "wos_plaintext.txt");
    READ_REAL(tab8, "wos_tab_delimited_win_utf8.txt");
    READ_REAL(tab16, "wos_tab_delimited_win_utf16.txt");
    // The three forms must hold the same records in the same order, so one index pairs them.
    ASSERT_EQ(plain.records.size(), tab8.records.size());
    ASSERT_EQ(tab8.records.size(), tab16.records.size());
    for (size_t i = 0; i < plain.records.size(); ++i) {
        const TImportRecord &p = plain.records[i], &t = tab8.records[i], &u = tab16.records[i];
        EXPECT_EQ(p.ut, t.ut);
        EXPECT_EQ(p.title, t.title) << p.ut;
        EXPECT_EQ(p.authors, t.authors) << p.ut;
        EXPECT_EQ(p.authorOrgs, t.authorOrgs) << p.ut;
        EXPECT_EQ(p.orgs, t.orgs) << p.ut;
        EXPECT_EQ(p.funds, t.funds) << p.ut;
        EXPECT_EQ(p.keywords, t.keywords) << p.ut;
        EXPECT_EQ(p.timesCited, t.timesCited) << p.ut;
        EXPECT_EQ(p.abstract, t.abstract) << p.ut;
        // The UTF-16 form is compared with the UTF-8 tab form on the text fields that decoding
        // could spoil.
        EXPECT_EQ(t.title, u.title);
        EXPECT_EQ(t.orgs, u.orgs);
        EXPECT_EQ(t.abstract, u.abstract);
        EXPECT_EQ(t.line, static_cast<int>(i) + 2); // under the header line
    }
}

TEST(ScopusExport, ReadsColumnsByNameDespiteTheExtraFundingField) {
    READ_REAL(read, "scopus.csv");
    const TImportRecord& namd = WithTitle(read, "Scalable molecular dynamics with NAMD");
    EXPECT_EQ(namd.timesCited, 13169);
    EXPECT_EQ(namd.eid, "2-s2.0-27344436659");
    EXPECT_EQ(namd.doi, "10.1002/jcc.20289");
    EXPECT_EQ(namd.authors.front(), "Phillips, J.C.");
    EXPECT_THAT(namd.orgs, Contains("University of Illinois at Urbana-Champaign"));
    EXPECT_THAT(namd.funds, Contains("National Center for Research Resources"));
    EXPECT_THAT(namd.keywords, Contains("Molecular dynamics"));

    // A row with one more field than the header: the columns after the funding texts keep
    // their names.
    const TImportRecord& petri = WithTitle(read, "Petri nets and ODEs as complementary methods");
    EXPECT_EQ(petri.eid, "2-s2.0-85123480963");
    EXPECT_EQ(petri.pmid, "35064163");
    EXPECT_EQ(petri.language, "English");
    EXPECT_EQ(petri.timesCited, 3);
    EXPECT_EQ(petri.journal, "Scientific Reports");
    EXPECT_EQ(petri.kind, TDocKind::Journal);
    EXPECT_EQ(petri.line, WithTitle(read, "Petri nets").line);
}

TEST(RisExport, ReadsTypesJournalsAndKeywords) {
    READ_REAL(read, "example.ris");
    const TImportRecord& first = read.records.front();
    EXPECT_EQ(first.title, "The European Approach to the Exascale Challenge");
    EXPECT_EQ(first.journal, "Computing in Science & Engineering");
    EXPECT_EQ(first.year, 2019);
    EXPECT_EQ(first.doi, "10.1109/mcse.2018.2884139");
    EXPECT_THAT(first.authors, ElementsAre("Kalbe, G."));
    EXPECT_THAT(first.keywords, Contains("High performance computing"));
    EXPECT_EQ(first.line, 1);
    const auto conferences =
        std::count_if(read.records.begin(), read.records.end(),
                      [](const TImportRecord& r) { return r.kind == TDocKind::Conference; });
    // Some, but not all 25, records are conference papers, so the type tag decides kind record by
    // record.
    EXPECT_GT(conferences, 0);
    EXPECT_LT(conferences, 25);
}

TEST(BibtexExport, ResolvesMacrosAccentsAndAffiliations) {
    READ_REAL(read, "beebe_typeset.bib");
    const TImportRecord& goldberg = WithTitle(read, "Interactive Name Placement for Provisional Maps");
    EXPECT_THAT(goldberg.orgs, ElementsAre("US Geological Survey"));
    EXPECT_THAT(goldberg.authors, ElementsAre("Goldberg, Jeffrey L.", "Miller, Thomas C."));
    EXPECT_EQ(goldberg.year, 1983);
    const TImportRecord& bauer = WithTitle(read, "Handbuch für Schriftsetzer");
    EXPECT_EQ(bauer.line, 1073);
    const TImportRecord& franklin = WithTitle(read, "Franklin’s “American Instructor”");
    EXPECT_EQ(franklin.journal, // an @String macro
              "Proceedings of the American Philosophical Society held at Philadelphia for promoting useful "
              "knowledge");
    const auto withOrgs = std::count_if(read.records.begin(), read.records.end(),
                                        [](const TImportRecord& r) { return !r.orgs.empty(); });
    EXPECT_GE(withOrgs, 155); // affiliation, plus institution and school
}

TEST(BibtexExport, ChineseTitlesAndNamesStayWhole) {
    READ_REAL(biblatex, "biblatex-gb7714-2015_example.bib");
    const auto chinese = std::count_if(biblatex.records.begin(), biblatex.records.end(),
                                       [](const TImportRecord& r) { return HasHan(r.title); });
    // At least 200 records keep titles that HasHan accepts.
    EXPECT_GE(chinese, 200);
    const TImportRecord& history = WithTitle(biblatex, "外国出版史");
    EXPECT_EQ(history.year, 1988);

    READ_REAL(utf8, "xeCJK_utf8.bib");
    READ_REAL(gb, "xeCJK_gb18030.bib");
    ASSERT_EQ(utf8.records.size(), 1u);
    ASSERT_EQ(gb.records.size(), 1u);
    // The GB18030 file must decode to the very UTF-8 fields of the UTF-8 file.
    for (const TImportRecord* r : {&utf8.records[0], &gb.records[0]}) {
        EXPECT_EQ(r->title, "基于电无级变速器的内燃机最优控制策略及整车能量管理");
        EXPECT_THAT(r->authors, ElementsAre("陈骁", "黄声华", "万山明", "庞珽"));
        EXPECT_EQ(r->journal, "电工技术学报");
        EXPECT_EQ(r->year, 2012);
    }
}

TEST(MedlineExport, ReadsAffiliationsAndMesh) {
    READ_REAL(read, "pubmed_result2.txt");
    const TImportRecord& r = read.records.front();
    EXPECT_EQ(r.pmid, "16403221");
    EXPECT_EQ(r.title, "A high level interface to SCOP and ASTRAL implemented in python.");
    EXPECT_THAT(r.authors, ElementsAre("Casbon, James A", "Crooks, Gavin E", "Saqi, Mansoor A S"));
    EXPECT_THAT(r.orgs, ElementsAre("University of London"));
    EXPECT_THAT(r.keywords, Contains("Information Storage and Retrieval"));
    EXPECT_THAT(r.keywords, Contains("Database Management Systems"));
    EXPECT_EQ(r.journal, "BMC bioinformatics");
    EXPECT_EQ(r.year, 2006);
    EXPECT_EQ(r.line, 2);
}

TEST(PubmedXmlExport, ReadsAffiliationsGrantsAndInlineMarkup) {
    READ_REAL(read, "entrez_pubmed4.xml");
    const TImportRecord& r = read.records.front();
    EXPECT_EQ(r.pmid, "27797938");
    EXPECT_EQ(
        r.title,
        "Leucocyte telomere length, genetic variants at the TERT gene region and risk of pancreatic cancer.");
    EXPECT_EQ(r.doi, "10.1136/gutjnl-2016-312510");
    EXPECT_EQ(r.year, 2017);
    EXPECT_EQ(r.authors.front(), "Bao, Ying");
    EXPECT_THAT(r.orgs, Contains("Brigham and Women's Hospital"));
    EXPECT_THAT(r.funds, Contains("NCATS NIH HHS"));
    EXPECT_THAT(r.keywords, Contains("Telomere Shortening"));
}

TEST(CslJsonExport, ReadsItemsWithTheirLines) {
    const TExportRead read = ReadExport(R"([
  {"type": "paper-conference", "title": "Graph mining", "container-title": "Proc. X",
   "author": [{"family": "Li", "given": "Wei"}, {"literal": "张三"}],
   "issued": {"date-parts": [[2019, 5]]}, "keyword": "graphs, mining", "DOI": "10.1/G"},
  {"type": "article-journal", "title": "基于图的挖掘", "issued": {"date-parts": [["2012"]]}},
  {"type": "book", "author": []}
])",
                                        std::nullopt);
    EXPECT_EQ(read.format, TExportFormat::CslJson);
    ASSERT_EQ(read.records.size(), 2u);
    const TImportRecord& first = read.records[0];
    EXPECT_EQ(first.kind, TDocKind::Conference);
    // A family and given name join as "family, given"; a literal name stays as written.
    EXPECT_THAT(first.authors, ElementsAre("Li, Wei", "张三"));
    EXPECT_EQ(first.journal, "Proc. X");
    EXPECT_EQ(first.year, 2019);
    // The keyword text splits at commas, with the spaces around each word trimmed.
    EXPECT_THAT(first.keywords, ElementsAre("graphs", "mining"));
    // The DOI is stored in lower case.
    EXPECT_EQ(first.doi, "10.1/g");
    EXPECT_EQ(first.line, 2);
    // A year written as a string inside date-parts still reads as a number.
    EXPECT_EQ(read.records[1].year, 2012);
    EXPECT_EQ(read.records[1].line, 5);
    ASSERT_EQ(read.rejected.size(), 1u);
    EXPECT_EQ(read.rejected[0].line, 6);
    // With the format forced, cut-off JSON and an array of non-objects both throw TExportError
    // instead of giving records.
    EXPECT_THROW(ReadExport("[{\"title\": \"x\"", TExportFormat::CslJson), TExportError);
    EXPECT_THROW(ReadExport("[1, 2]", TExportFormat::CslJson), TExportError);
}

TEST(OrganizationReduction, TakesTheOrganizationBeforeTheDepartment) {
    // With OrgFirst the first comma part is the organization; with Free a leading department gives
    // way to the next part, as in the Princeton University and Beijing Institute of Technology
    // cases, yet stays when the next part is only a place, as in the Dept of Biology case. Chinese
    // addresses are cut inside a part, and a blank address gives an empty string.
    struct TCase {
        const char* address;
        TAddressOrder order;
        const char* organization;
    } cases[] = {
        {"Univ Michigan, Dept Sociol, Ann Arbor, MI 48104 USA.", TAddressOrder::OrgFirst, "Univ Michigan"},
        {"EBI, EMBL Outstn, Cambridge CB10 1SD, England.", TAddressOrder::OrgFirst, "EBI"},
        {"Department of Computer Science, Princeton University, Princeton, NJ", TAddressOrder::Free,
         "Princeton University"},
        {"School of Physics, Beijing Institute of Technology, Beijing", TAddressOrder::Free,
         "Beijing Institute of Technology"},
        {"Dept of Biology, Princeton, NJ", TAddressOrder::Free, "Dept of Biology"},
        {"北京大学物理学院，北京 100871", TAddressOrder::Free, "北京大学"},
        {"清华大学 计算机系", TAddressOrder::Free, "清华大学"},
        {"中国科学院计算技术研究所, 北京", TAddressOrder::Free, "中国科学院计算技术研究所"},
        {"  ", TAddressOrder::Free, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReduceOrganization(c.address, c.order), c.organization) << c.address;
}

TEST(ExportReading, RecognisesFormatsFromContentAndRefusesWhatItCannotRead) {
    using namespace std::string_literals;
    // No format is given here, so each result comes from content detection alone.
    EXPECT_EQ(ReadExport("TY  - JOUR\nTI  - A\nER  - \n", std::nullopt).format, TExportFormat::Ris);
    // The UTF-8 mark before "PMID-" does not hide the Medline tag.
    EXPECT_EQ(ReadExport("\xEF\xBB\xBFPMID- 1\nTI  - A\n", std::nullopt).format, TExportFormat::Medline);
    // A leading % comment line does not stop BibTeX detection.
    EXPECT_EQ(ReadExport("% comment\n@Article{k, title={A}}\n", std::nullopt).format, TExportFormat::Bibtex);
    // The s suffix keeps the NUL bytes inside these strings, where a plain literal would end; the
    // split "\x7F" "ELF" keeps the hex escape from swallowing the E.
    struct TBad {
        std::string bytes;
        const char* message;
    } bad[] = {
        {"", "the file is empty"},
        {"\x7F"
         "ELF\x02\x01\x01\0\0\0\x03\0>\0"s,
         "a binary file"},
        // A NUL byte in a MEDLINE file once sent bibutils into an endless loop.
        {"PMID- 1\nTI\xff\xff\0\0 - *Data]\n\xff\nPMID- 2\nTI  - Second.\n"s, "a binary file"},
        {"TY  - JOUR\nTI  - Cut here", "truncated"},
        {"PT J\nTI A title\n", "truncated"},
        {"@Article{k, title={A half", "truncated"},
        {"Authors,Title,EID\n\"A\",\"never ends,1\n", "does not end"},
        {"<PubmedArticleSet><PubmedArticle>", "not well-formed XML"},
    };
    // Each input must throw TExportError whose message contains the expected text; a normal return
    // reaches ADD_FAILURE, and any other exception type escapes the catch and fails the test.
    for (const auto& b : bad) {
        try {
            ReadExport(b.bytes, std::nullopt);
            ADD_FAILURE() << "read: " << b.bytes;
        } catch (const TExportError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(b.message));
        }
    }
}

TEST(ExportReading, RejectsRecordsWithoutTitleOrWithHugeFields) {
    // One byte over kMaxFieldBytes, the smallest field the reader must refuse.
    const std::string huge(kMaxFieldBytes + 1, 'x');
    const TExportRead read = ReadExport("TY  - JOUR\nTI  - Kept\nER  - \n\nTY  - JOUR\nAU  - Nobody\nER  - "
                                        "\n\nTY  - JOUR\nTI  - Big\nAB  - " +
                                            huge + "\nER  - \n",
                                        std::nullopt);
    // Only "Kept" survives, and the rejections keep the order of the file.
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(read.records[0].title, "Kept");
    ASSERT_EQ(read.rejected.size(), 2u);
    EXPECT_EQ(read.rejected[0].line, 5);
    EXPECT_EQ(read.rejected[0].reason, "record has no title");
    EXPECT_EQ(read.rejected[1].line, 9);
    EXPECT_THAT(read.rejected[1].reason, ::testing::HasSubstr("longer than"));
}

} // namespace norix::server
