/*
 * Checks that a made QVError carries the program's error domain and numeric code while a default
 * one is invalid. It also checks that QVAssert and the thread assertions report through the log
 * sink and let the test go on. Each test that swaps the sink sets it back to null before its
 * expectations.
 */
#include "kit/QVError.h"
#include "kit/Assert.h"
#include "kit/Log.h"

#include <gtest/gtest.h>

TEST(QVError, ProgramDomainAndCode)
{
    const QVError error = QVError::make(QVError::StoreFolderIsFile, QStringLiteral("The folder is a file."));
    EXPECT_TRUE(error.isValid());
    EXPECT_EQ(error.domain(), QStringLiteral("com.morvask.error"));
    EXPECT_EQ(error.code(), 101);
    EXPECT_FALSE(QVError().isValid());
}

namespace {
QString s_lastLine;
// Keeps only the latest message, so a test reads the last line logged while this sink was set.
void captureSink(qv::log::Level, const char *, const QString &message)
{
    s_lastLine = message;
}
} // namespace

TEST(QVAssert, FailedCheckLogsAndContinues)
{
    qv::log::setSink(&captureSink);
    const int value = 1;
    QVAssert(value == 2);
    qv::log::setSink(nullptr);
    EXPECT_TRUE(s_lastLine.startsWith(QStringLiteral("Assertion <QVErrorTest.cpp:")));
    EXPECT_TRUE(s_lastLine.contains(QStringLiteral("    value == 2 failed assertion\n\n")));
}

TEST(QVAssert, MainThreadChecks)
{
    s_lastLine.clear();
    qv::log::setSink(&captureSink);
    QVAssertMainThread();
    EXPECT_TRUE(s_lastLine.isEmpty());
    QVAssertNotMainThread();
    qv::log::setSink(nullptr);
    EXPECT_TRUE(s_lastLine.startsWith(QStringLiteral("Main thread not allowed!")));
}
