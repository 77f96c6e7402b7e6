// Desktop program figures, offscreen:
//  1. start-up: from launching norix to its main window shown, against a running
//     norix-server with IP sign-in (NORIX_BENCH_APP names its application folder);
//  2. responsiveness: the longest gap of a 10 ms GUI-thread heartbeat while a
//     200-chapter report runs with its progress rows updating.
// Each figure is the median of several runs.
//   bench_gui [RUNS]    (norix beside this program; NORIX_BENCH_APP for figure 1)

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "GuiFixture.h"
#include "app/ui/MainForm.h"
#include "report/ReportRun.h"
#include "report/ui/BatchListFRM.h"

using namespace norix;
using namespace norix::test;

namespace {

// Takes the vector by value, so sorting leaves the caller's list as it was. For an even count it
// returns the upper of the two middle values: four runs {10, 20, 30, 40} give 30. An empty list
// gives 0.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds from launching norix until it reports its main window shown.
double StartupMs(const QString& norix, const QString& appDir) {
    // NORIX_HOME points the child at the given application folder, and the offscreen platform lets
    // it run without a display. NORIX_EXIT_WHEN_SHOWN is set to 1, and after "shown" appears the
    // child gets up to 10 s to finish.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NORIX_HOME", appDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("NORIX_EXIT_WHEN_SHOWN", "1");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(norix, {});
    // Keeps reading while the child runs or output is still buffered, waiting at most 20 ms per
    // pass. A child that stops without ever printing "shown" ends the loop and yields -1, and that
    // -1 still goes into the median.
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(20);
        if (p.readAllStandardOutput().contains("shown")) {
            // The time is read before waiting for the child to exit, so its shutdown is not
            // counted.
            const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            p.waitForFinished(10000);
            return ms;
        }
        if (p.state() == QProcess::NotRunning) break;
    }
    return -1;
}

// Builds the directory answer the fake service returns for Get_NorixDir. It has one Table per
// chapter with KeyName c0, c1, ..., matching the {#cN} placeholders that LongestGapMs writes into
// the template.
std::string Catalogue(int chapters) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><NewDataSet>";
    for (int i = 0; i < chapters; ++i)
        xml += "<Table><KeyName>c" + std::to_string(i) + "</KeyName><Name>章节 " + std::to_string(i) +
               "</Name><dbType>204</dbType><fmtType>f</fmtType><CacheState>1</CacheState><ResultType>@Word"
               "</ResultType><DataType>d</DataType><PingString>Q</PingString><ClusterName/><OtherParam/>"
               "<ecFieldName/></Table>";
    return xml + "</NewDataSet>";
}

// The longest gap between two heartbeats while one 200-chapter batch report runs.
double LongestGapMs() {
    constexpr int kChapters = 200;
    TGuiFixture f;
    std::filesystem::create_directories(f.file("Template"));
    std::string body;
    for (int i = 0; i < kChapters; ++i)
        body += "<w:p><w:r><w:t>{#c" + std::to_string(i) + "}</w:t></w:r></w:p>";
    const std::string templ =
        "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/"
        "word/2003/wordml\"><w:styles/><w:body>" +
        body + "</w:body></w:wordDocument>";
    // The same 200-placeholder template is written under both template names.
    for (const char* name : {"Template/htmlmodelKey.doc", "Template/htmlmodelKey1.doc"})
        f.dir.write(name, templ);
    // Only the exact query "cmd=Get_NorixDir" gets the catalogue, and every other interface call
    // gets an empty body.
    f.service.on("NorixDataInterface.ashx", [](const TRecordedRequest& r) {
        return TReply::Ok(r.query == "cmd=Get_NorixDir" ? Catalogue(kChapters) : "");
    });
    std::string chapter;
    for (int i = 0; i < 40; ++i)
        chapter += "<w:p><w:r><w:t>研究数据 " + std::to_string(i) + "</w:t></w:r></w:p>";
    f.service.on("DataFactory.ashx", [chapter](const TRecordedRequest& r) {
        // Chapters come back spread over about two seconds, as a busy service answers them.
        const long ms = static_cast<long>(std::hash<std::string>{}(r.body) % 2000);
        // The body's hash modulo 2000 gives a delay from 0 to 1999 ms that is the same for the
        // same request in every run, so the runs stay comparable.
        return TReply::StallFor(ms, chapter);
    });
    // The batch list holds one line, and the BatchDefaultDir setting points at the fixture folder
    // where that list is written.
    f.dir.write("BatchList.txt", "3,数据挖掘\r\n");
    f.ctx->settings().write("option", "BatchDefaultDir", f.dir.path());
    TMainForm w(*f.ctx);
    w.show();
    QElapsedTimer beat;
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    // Each tick measures the time since the previous tick. With a 10 ms interval, any gap well
    // above 10 ms is time the GUI thread spent on other work. Gaps over 40 ms are traced with the
    // run's state when NORIX_BENCH_TRACE is set.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(beat.nsecsElapsed()) / 1e6;
        if (gap > 40 && qEnvironmentVariableIsSet("NORIX_BENCH_TRACE"))
            std::fprintf(stderr, "gap %.0f ms: run %d batch %d rows %zu completed %zu\n", gap,
                         int(w.run().RunState()), int(w.run().BatchState()), w.run().rows().size(),
                         w.run().completedParts());
        longest = std::max(longest, gap);
        beat.restart();
    });
    // The stopwatch starts just before the heartbeat, so fixture setup never counts as a gap.
    beat.start();
    heartbeat.start();
    // Posting the start with a zero-delay single shot makes it run from the event loop after the
    // heartbeat is already ticking.
    QTimer::singleShot(0, [&] { w.batchWindow().logic().start(); });
    WaitFor([&] { return w.run().BatchState() == bsDone; }, 120000);
    heartbeat.stop();
    // A short row count only prints a warning, and the gap is still returned.
    if (w.run().rows().size() != kChapters) std::fprintf(stderr, "only %zu rows\n", w.run().rows().size());
    return longest;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // With no argument there are 5 runs. "0" or a non-number parses to 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const QString appDir = qEnvironmentVariable("NORIX_BENCH_APP");
    // Start-up is measured only when NORIX_BENCH_APP is set, and the norix binary is expected in
    // this program's own folder.
    if (!appDir.isEmpty()) {
        const QString norix = QCoreApplication::applicationDirPath() + "/norix";
        std::vector<double> times;
        for (int i = 0; i < runs; ++i)
            times.push_back(StartupMs(norix, appDir));
        std::printf("start-up to main window shown: median %.0f ms over %d runs (goal < 600 ms)\n",
                    Median(times), runs);
    }
    // Each run builds a fresh fixture and main window.
    std::vector<double> gaps;
    for (int i = 0; i < runs; ++i)
        gaps.push_back(LongestGapMs());
    std::printf(
        "longest GUI heartbeat gap during a 200-chapter report: median %.1f ms over %d runs (goal < 50 ms)\n",
        Median(gaps), runs);
    return 0;
}
