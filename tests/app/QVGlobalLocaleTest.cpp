// Period names in a German locale (the names are fixed at first use, so this runs in a process of its own).
#include "app/QVGlobal.h"

#include <QLocale>

#include <gtest/gtest.h>

TEST(GlobalGerman, PeriodNamesFollowTheLocale)
{
    ASSERT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    QVGlobal *global = QVGlobal::sharedObject();
    const QDateTime date(QDate(2024, 5, 20), QTime(12, 0));
    EXPECT_EQ(global->titleForDate(date, 1), QStringLiteral("Mai 2024"));
    EXPECT_EQ(global->titleForDate(date, 3), QStringLiteral("2. Quartal 2024"));
    EXPECT_EQ(global->titleForDate(date, 4), QStringLiteral("2. Tertial 2024"));
    EXPECT_EQ(global->titleForDate(date, 6), QStringLiteral("1. Halbjahr 2024"));
    EXPECT_EQ(global->titleForDate(QDateTime(QDate(2024, 9, 1), QTime(12, 0)), 4), QStringLiteral("3. Tertial 2024"));
}
