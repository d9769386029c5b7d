#pragma once
// Golden folders for tests whose output is files (exports, text extraction): one folder per case under
// tests/fixtures/<suite>/, holding the case's input files and an "expected" folder with the output it must
// give. A test writes its output into a folder of its own and compares it with the expected one; the answer is
// a readable report of every difference. With ORDALO_UPDATE_GOLDEN=1 in the environment the comparison copies
// the output over the expected files instead (review the change with git diff).

#include <QList>
#include <QString>

namespace testsupport {

struct GoldenCase {
    QString name;   // the folder's name, used as the case's name in reports
    QString folder; // absolute path of the case folder
    QString input(const QString &file) const { return folder + QLatin1Char('/') + file; }
    QString expectedFolder() const { return folder + QStringLiteral("/expected"); }
};

// The cases under tests/fixtures/<suite>/, one per sub-folder, sorted by name.
QList<GoldenCase> goldenCases(const QString &suite);

// Empty when both folders hold the same files with the same bytes; else one paragraph per difference: a file on
// one side only, a text file's differing lines (a line diff with line numbers, at most `maxLines` lines), or a
// binary file's sizes and first differing byte.
QString compareWithGolden(const QString &expectedFolder, const QString &actualFolder, int maxLines = 40);

} // namespace testsupport
