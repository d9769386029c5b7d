// The filing reminders the program keeps itself: what a start makes of the dates kept from the last run (the one
// missed reminder, the six new dates, nothing while reminders are off), the timer's next wake, one notification
// however many dates came at once, the dates kept across runs, and a broken state file.
#include "app/ReminderScheduler.h"

#include "platform/plist/QVPropertyList.h"
#include "platform/usernotify/QVUserNotificationCenter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Dates in local time; the default hour of 10:00 is the hour every expected reminder date uses.
QDateTime at(int year, int month, int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// Records notifications instead of showing them. removeAllDeliveredNotifications empties the list,
// so delivered holds only what is still shown, and removals counts the calls.
class RecordingCenter : public QVUserNotificationCenter {
public:
    void deliverNotification(const QVUserNotification &notification) override { delivered.append(notification); }
    void removeAllDeliveredNotifications() override
    {
        ++removals;
        delivered.clear();
    }
    QList<QVUserNotification> delivered;
    int removals = 0;
};

class Reminders : public testing::Test {
protected:
    // The recording center becomes the default for each test and is unset in TearDown, because it
    // is a fixture member that is destroyed with the fixture.
    void SetUp() override { QVUserNotificationCenter::setDefaultCenter(&m_center); }
    void TearDown() override { QVUserNotificationCenter::setDefaultCenter(nullptr); }

    QString statePath() const { return m_dir.filePath(QStringLiteral("state/reminders.plist")); }
    // Writes the dates in UTC as the state file's "scheduled" array, which a new scheduler reads.
    // QDateTime equality compares instants, so the dates read back still equal the local ones.
    void store(const QList<QDateTime> &dates)
    {
        QVariantList list;
        for (const QDateTime &date : dates)
            list.append(date.toUTC());
        QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
        ASSERT_TRUE(QVPropertyList::writeFile(statePath(), QVariantMap{{QStringLiteral("scheduled"), list}},
                                              QVPropertyList::Format::Xml));
    }
    // Each call makes a new scheduler on the same state path, so a second call shows what the next
    // run would load. Its clock returns m_now, which the tests move by hand.
    std::unique_ptr<ReminderScheduler> scheduler(const ReminderSettings &settings)
    {
        auto made = std::make_unique<ReminderScheduler>(statePath());
        made->setClock([this] { return m_now; });
        // settings is captured by value, so the reader keeps returning these settings after the
        // caller's object is gone.
        made->setSettingsReader([settings] { return settings; });
        return made;
    }

    QTemporaryDir m_dir;
    RecordingCenter m_center;
    QDateTime m_now;
};

struct StartCase {
    const char *name;
    QDateTime now;
    // Braced as {on, endOf, period}; the cases pair {true, 1, 1} with the end of each month and
    // {true, 0, 2} with the start of each quarter.
    ReminderSettings settings;
    QList<QDateTime> stored;
    // The one past date that must produce a notification; there is none when nothing passed or
    // reminders are off.
    std::optional<QDateTime> missed;
    QList<QDateTime> scheduled; // the first dates expected
    // How many dates are kept after the start.
    int count;
};

// All cases share one fixture, so each round rewrites the stored dates, clears the center's record
// and sets m_now first.
TEST_F(Reminders, WhatAStartMakesOfTheDatesKeptFromTheLastRun)
{
    // In "two passed" the two stored dates before now yield one notification, for the later one;
    // the remaining stored date is kept and the list topped up to six. In "this very minute" a
    // stored date equal to now counts as passed. The freshly worked-out dates also begin at that
    // same minute, so only five lie ahead. With reminders off the stored date is dropped without a
    // notification.
    const QList<StartCase> cases{
        {"first start, end of each month",
         at(2024, 1, 15, 9),
         {true, 1, 1},
         {},
         std::nullopt,
         {at(2024, 1, 31), at(2024, 2, 29), at(2024, 3, 29), at(2024, 4, 30), at(2024, 5, 31), at(2024, 6, 28)},
         6},
        {"two passed while not running: the later one shows",
         at(2024, 3, 5, 8),
         {true, 1, 1},
         {at(2024, 1, 31), at(2024, 2, 29), at(2024, 3, 29)},
         at(2024, 2, 29),
         {at(2024, 3, 29), at(2024, 4, 30)},
         6},
        // The new first date is that very day too: one notification stands for both.
        {"one due this very minute counts as passed",
         at(2024, 3, 29, 10),
         {true, 1, 1},
         {at(2024, 3, 29)},
         at(2024, 3, 29),
         {at(2024, 4, 30)},
         5},
        {"none passed", at(2024, 3, 5, 8), {true, 1, 1}, {at(2024, 3, 29)}, std::nullopt, {at(2024, 3, 29)}, 6},
        {"start of each quarter",
         at(2024, 2, 10, 9),
         {true, 0, 2},
         {},
         std::nullopt,
         {at(2024, 4, 1), at(2024, 7, 1), at(2024, 10, 1), at(2025, 1, 1), at(2025, 4, 1), at(2025, 7, 1)},
         6},
        {"weekly on Mondays",
         at(2024, 3, 6, 9),
         {true, 0, 0},
         {},
         std::nullopt,
         {at(2024, 3, 11), at(2024, 3, 18), at(2024, 3, 25), at(2024, 4, 1), at(2024, 4, 8), at(2024, 4, 15)},
         6},
        {"off: nothing missed, nothing scheduled",
         at(2024, 3, 5, 8),
         {false, 1, 1},
         {at(2024, 2, 29)},
         std::nullopt,
         {},
         0},
    };
    for (const StartCase &c : cases) {
        SCOPED_TRACE(c.name);
        store(c.stored);
        m_center.delivered.clear();
        m_center.removals = 0;
        m_now = c.now;
        auto reminders = scheduler(c.settings);
        // This is what a start runs: it reports the missed date and saves the schedule that a
        // fresh scheduler reads back at the end of the round.
        reminders->installRemindersAtLaunch();

        // Every start clears the delivered notifications exactly once, even with reminders off.
        EXPECT_EQ(m_center.removals, 1);
        ASSERT_EQ(m_center.delivered.size(), c.missed ? 1 : 0);
        const QList<QDateTime> scheduled = reminders->scheduledDates();
        // Only the leading dates are compared; each case lists as many as it pins down.
        EXPECT_EQ(scheduled.mid(0, c.scheduled.size()), c.scheduled);
        EXPECT_EQ(scheduled.size(), c.count);
        // The timer wakes at the first date, or within the hour to look at the clock again.
        const QDateTime wake = reminders->nextWakeDate();
        // kLongestWaitMs caps the wait, so even with the first date weeks away the timer wakes at
        // now plus that limit.
        if (scheduled.isEmpty())
            EXPECT_FALSE(wake.isValid());
        else
            EXPECT_EQ(wake, std::min(scheduled.constFirst(), c.now.addMSecs(ReminderScheduler::kLongestWaitMs)));
        // What the next start finds.
        EXPECT_EQ(scheduler(c.settings)->scheduledDates(), scheduled);
    }
}

TEST_F(Reminders, DueDatesShowOnceAndTheScheduleGoesOn)
{
    // Installed mid-January with end-of-month reminders, the schedule runs from the end of January
    // to the end of June.
    m_now = at(2024, 1, 15, 9);
    auto reminders = scheduler({true, 1, 1});
    reminders->installReminders();
    ASSERT_EQ(reminders->scheduledDates().size(), 6);

    // A test reminder three seconds ahead wakes the timer then.
    reminders->addReminderWithDate(m_now.addSecs(3));
    EXPECT_EQ(reminders->nextWakeDate(), m_now.addSecs(3));
    // The test reminder is still three seconds off, so firing now shows nothing.
    reminders->fireDueReminders();
    EXPECT_TRUE(m_center.delivered.isEmpty());
    m_now = m_now.addSecs(3);
    reminders->fireDueReminders();
    ASSERT_EQ(m_center.delivered.size(), 1);
    const QVUserNotification shown = m_center.delivered.constFirst();
    EXPECT_EQ(shown.title, QStringLiteral("Ordalo"));
    EXPECT_EQ(shown.subtitle, QStringLiteral("Are there documents waiting to be filed?"));
    EXPECT_EQ(shown.actionButtonTitle, QStringLiteral("Do Begin"));
    EXPECT_EQ(shown.userInfo, (QVariantMap{{QStringLiteral("reminder"), true}}));
    EXPECT_TRUE(shown.playsSound);

    // The machine slept through three dates: one notification, and the rest still waits.
    m_now = at(2024, 4, 2, 8);
    // By now the dates at the end of January, February and March have all passed. They yield one
    // notification and are removed, leaving three.
    reminders->fireDueReminders();
    EXPECT_EQ(m_center.delivered.size(), 2);
    EXPECT_EQ(reminders->scheduledDates(), (QList<QDateTime>{at(2024, 4, 30), at(2024, 5, 31), at(2024, 6, 28)}));

    // After the last one, six more from then on.
    m_now = at(2024, 6, 28, 10, 5);
    // All three remaining dates have passed. One notification covers them, and with none left, six
    // new dates are worked out from now.
    reminders->fireDueReminders();
    EXPECT_EQ(m_center.delivered.size(), 3);
    EXPECT_EQ(reminders->scheduledDates(), ReminderScheduler::reminderDates(m_now, 1, 1));
}

TEST_F(Reminders, OffRemovesEverythingButATestReminderStillComes)
{
    m_now = at(2024, 1, 15, 9);
    store({at(2024, 1, 31), at(2024, 2, 29)});
    auto reminders = scheduler({false, 1, 1});
    // An empty notification, so the test can see installReminders remove what was delivered.
    m_center.delivered.append(QVUserNotification{});
    reminders->installReminders();
    EXPECT_TRUE(reminders->scheduledDates().isEmpty());
    EXPECT_TRUE(m_center.delivered.isEmpty());
    EXPECT_FALSE(reminders->nextWakeDate().isValid());

    // A test reminder added after reminders were switched off still fires once due; four seconds
    // on it is past.
    reminders->addReminderWithDate(m_now.addSecs(3));
    m_now = m_now.addSecs(4);
    reminders->fireDueReminders();
    EXPECT_EQ(m_center.delivered.size(), 1);
    // Nothing more is scheduled while reminders are off.
    EXPECT_TRUE(reminders->scheduledDates().isEmpty());
}

TEST_F(Reminders, ABrokenStateFileStartsEmptyAndIsWrittenAnew)
{
    QDir().mkpath(m_dir.filePath(QStringLiteral("state")));
    QFile broken(statePath());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A truncated plist whose date cannot be read.
    broken.write("<plist><dict><key>scheduled</key><array><date>not a date");
    broken.close();
    m_now = at(2024, 1, 15, 9);
    auto reminders = scheduler({true, 1, 1});
    // Reading the state fails, and the schedule starts empty instead.
    EXPECT_TRUE(reminders->scheduledDates().isEmpty());
    reminders->installRemindersAtLaunch();
    // With no stored dates nothing counts as missed.
    EXPECT_TRUE(m_center.delivered.isEmpty());
    // The start writes six new dates over the broken file, and a new scheduler loads them.
    EXPECT_EQ(scheduler({true, 1, 1})->scheduledDates().size(), 6);
}

// The six dates of each kind of period, worked out by hand.
struct ReminderCase {
    const char *name;
    QDate today;
    // 1 for the end of the period and 0 for its start, as the case names pair them.
    int endOf;
    // 0 weekly, 1 monthly, 2 quarterly, as the case names pair them.
    int period;
    QList<QDate> expected;
};

class ReminderTest : public testing::TestWithParam<ReminderCase> {};

TEST_P(ReminderTest, SixDatesAtTen)
{
    const ReminderCase &c = GetParam();
    // The input is 9:00 on the given day, and every expected date is at 10:00.
    const QList<QDateTime> dates = ReminderScheduler::reminderDates(QDateTime(c.today, QTime(9, 0)), c.endOf, c.period);
    QList<QDateTime> expected;
    for (const QDate &day : c.expected)
        expected.append(QDateTime(day, QTime(10, 0)));
    EXPECT_EQ(dates, expected);
}

// The name generator uses each case's name, which gtest allows only as letters, digits and
// underscores. The expected dates show an end-of-period date on a weekend moving back to the
// Friday, as with the 29th of March and the 28th of June. A start-of-month date on a weekend moves
// on to the Monday, as with the 3rd of June.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, ReminderTest,
                         testing::Values(ReminderCase{"monthly_end",
                                                      QDate(2024, 1, 15),
                                                      1,
                                                      1,
                                                      {QDate(2024, 1, 31), QDate(2024, 2, 29), QDate(2024, 3, 29),
                                                       QDate(2024, 4, 30), QDate(2024, 5, 31), QDate(2024, 6, 28)}},
                                         ReminderCase{"quarterly_start",
                                                      QDate(2024, 2, 10),
                                                      0,
                                                      2,
                                                      {QDate(2024, 4, 1), QDate(2024, 7, 1), QDate(2024, 10, 1),
                                                       QDate(2025, 1, 1), QDate(2025, 4, 1), QDate(2025, 7, 1)}},
                                         ReminderCase{"monthly_start_skips_february",
                                                      QDate(2024, 1, 31),
                                                      0,
                                                      1,
                                                      {QDate(2024, 3, 1), QDate(2024, 4, 1), QDate(2024, 5, 1),
                                                       QDate(2024, 6, 3), QDate(2024, 7, 1), QDate(2024, 8, 1)}},
                                         ReminderCase{"weekly_fridays",
                                                      QDate(2024, 3, 6),
                                                      1,
                                                      0,
                                                      {QDate(2024, 3, 8), QDate(2024, 3, 15), QDate(2024, 3, 22),
                                                       QDate(2024, 3, 29), QDate(2024, 4, 5), QDate(2024, 4, 12)}},
                                         ReminderCase{"weekly_mondays",
                                                      QDate(2024, 3, 6),
                                                      0,
                                                      0,
                                                      {QDate(2024, 3, 11), QDate(2024, 3, 18), QDate(2024, 3, 25),
                                                       QDate(2024, 4, 1), QDate(2024, 4, 8), QDate(2024, 4, 15)}},
                                         ReminderCase{"quarterly_end",
                                                      QDate(2024, 5, 20),
                                                      1,
                                                      2,
                                                      {QDate(2024, 6, 28), QDate(2024, 9, 30), QDate(2024, 12, 31),
                                                       QDate(2025, 3, 31), QDate(2025, 6, 30), QDate(2025, 9, 30)}}),
                         [](const testing::TestParamInfo<ReminderCase> &info) { return std::string(info.param.name); });

} // namespace
