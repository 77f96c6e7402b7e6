// Where the desktop's save dialog opens for a proposed name.
#include <QDir>
#include <QTest>

#include "uikit/QtFileDialogs.h"

using norix::TQtFileDialogs;

class FileDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void proposedNamesStartInTheLastFolderElseHome() {
        // A bare name goes to the home folder until a file was saved, then beside it.
        QCOMPARE(TQtFileDialogs::StartPath("报告.doc", ""), QDir::home().filePath("报告.doc"));
        QCOMPARE(TQtFileDialogs::StartPath("报告.doc", "/srv/reports"), QString("/srv/reports/报告.doc"));
        // A proposed path that names its folder is kept.
        QCOMPARE(TQtFileDialogs::StartPath("/tmp/a.xlsx", "/srv/reports"), QString("/tmp/a.xlsx"));
    }
};

QTEST_MAIN(FileDialogsTest)
#include "FileDialogsTest.moc"
