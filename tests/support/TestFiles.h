#pragma once
// The one way to a test's files.

#include <QString>

namespace testsupport {

// The path of a file of the source tree, given relative to its top ("tests/export/service/datev",
// "tests/platform/predicate/predicate_cases.txt"); fixturePath(relative) is sourcePath("tests/fixtures/" + relative).
QString sourcePath(const QString &relative);

} // namespace testsupport
