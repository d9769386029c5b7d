/*
 * Compares the tree of files a test wrote against a stored folder of expected files. It reports
 * missing files, extra files and changed files, with a line diff for text and the first differing
 * byte for binary data. When ORDALO_UPDATE_GOLDEN is "1", it instead replaces the expected folder
 * with the actual one and reports nothing. goldenCases() turns each subfolder of a fixture suite
 * into one case, so a test can write into a folder and pass its path here. An empty result means
 * the folders match.
 */
#include "GoldenFolder.h"

#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace testsupport {

namespace {

// Relative paths of the regular files below `root`, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // QDir::Hidden brings dotfiles into the comparison. Sorting the list keeps the order of the
    // report stable across runs.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext())
        files.append(base.relativeFilePath(it.next()));
    files.sort();
    return files;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty, so it compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool looksLikeText(const QByteArray &bytes)
{
    // Any NUL byte marks the data as binary; everything else is diffed as UTF-8 lines.
    return !bytes.contains('\0');
}

// A line diff from the longest common subsequence; "-" lines are expected only, "+" lines actual only, each
// with its line number on its side. Files too long for the table get their first differing line instead.
QStringList lineDiff(const QByteArray &expected, const QByteArray &actual, int maxLines)
{
    const QList<QByteArray> a = expected.split('\n');
    const QList<QByteArray> b = actual.split('\n');
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    QStringList out;
    // The table holds (n+1)·(m+1) ints, so two 4000-line files, about 16 million cells, are the
    // limit before falling back to the first differing line.
    if (n * m > 16'000'000) {
        qsizetype i = 0;
        while (i < n && i < m && a[i] == b[i])
            ++i;
        out.append(QStringLiteral("  first difference at line %1:").arg(i + 1));
        out.append(QStringLiteral("  -%1").arg(QString::fromUtf8(i < n ? a[i] : QByteArray("<end>"))));
        out.append(QStringLiteral("  +%1").arg(QString::fromUtf8(i < m ? b[i] : QByteArray("<end>"))));
        return out;
    }
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // common[i][j] is the length of the longest common subsequence of a[i..] and b[j..]. It is
    // filled from the ends backwards so that each cell's neighbours below and to the right are
    // already known.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            common[i][j] = a[i] == b[j] ? common[i + 1][j + 1] + 1 : std::max(common[i + 1][j], common[i][j + 1]);
    qsizetype i = 0;
    qsizetype j = 0;
    while ((i < n || j < m) && out.size() < maxLines) {
        if (i < n && j < m && a[i] == b[j]) {
            ++i;
            ++j;
        } else if (j < m && (i == n || common[i][j + 1] >= common[i + 1][j])) {
            out.append(QStringLiteral("  %1 +%2").arg(j + 1, 5).arg(QString::fromUtf8(b[j])));
            ++j;
        } else {
            out.append(QStringLiteral("  %1 -%2").arg(i + 1, 5).arg(QString::fromUtf8(a[i])));
            ++i;
        }
    }
    // The diff stops at maxLines entries and the "..." line marks that it was cut short.
    if (out.size() >= maxLines)
        out.append(QStringLiteral("  ..."));
    return out;
}

bool copyOver(const QString &from, const QString &to)
{
    // Clearing the target first also drops golden files that are no longer written.
    QDir(to).removeRecursively();
    for (const QString &file : filesBelow(from)) {
        const QString target = to + QLatin1Char('/') + file;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(from + QLatin1Char('/') + file, target))
            return false;
    }
    return true;
}

} // namespace

QList<GoldenCase> goldenCases(const QString &suite)
{
    QList<GoldenCase> cases;
    const QDir root(fixturePath(suite));
    // Subfolders are sorted by name, and each one becomes a case that carries its name and full
    // path.
    const QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        cases.append({name, root.filePath(name)});
    return cases;
}

QString compareWithGolden(const QString &expectedFolder, const QString &actualFolder, int maxLines)
{
    // Update mode returns before any comparison, so the test passes and the golden folder now
    // holds whatever was written.
    if (qEnvironmentVariable("ORDALO_UPDATE_GOLDEN") == QLatin1String("1"))
        return copyOver(actualFolder, expectedFolder) ? QString()
                                                      : QStringLiteral("could not update %1").arg(expectedFolder);
    const QStringList expected = filesBelow(expectedFolder);
    const QStringList actual = filesBelow(actualFolder);
    const QSet<QString> expectedSet(expected.begin(), expected.end());
    const QSet<QString> actualSet(actual.begin(), actual.end());
    QStringList report;
    for (const QString &file : expected) {
        if (!actualSet.contains(file)) {
            report.append(QStringLiteral("%1: expected, but not written").arg(file));
            continue;
        }
        const QByteArray want = readAll(expectedFolder + QLatin1Char('/') + file);
        const QByteArray got = readAll(actualFolder + QLatin1Char('/') + file);
        if (want == got)
            continue;
        if (looksLikeText(want) && looksLikeText(got)) {
            report.append(QStringLiteral("%1: differs (- expected, + actual)").arg(file));
            report.append(lineDiff(want, got, maxLines));
        } else {
            qsizetype at = 0;
            // at ends at the first differing byte, or at the shorter length when one file is a
            // prefix of the other.
            while (at < want.size() && at < got.size() && want[at] == got[at])
                ++at;
            report.append(QStringLiteral("%1: binary files differ at byte %2 (expected %3 bytes, actual %4)")
                              .arg(file)
                              .arg(at)
                              .arg(want.size())
                              .arg(got.size()));
        }
    }
    for (const QString &file : actual)
        if (!expectedSet.contains(file))
            report.append(QStringLiteral("%1: written, but not expected").arg(file));
    // Lines are joined with newlines, so no differences gives the empty string.
    return report.join(QLatin1Char('\n'));
}

} // namespace testsupport
