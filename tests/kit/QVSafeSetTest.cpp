/*
 * Tests QVSafeSet, a set of strings, and QVSafeDictionary, a string-keyed map of QVariant values.
 * Single-threaded checks pin what add, remove and clear make visible and how null keys and values
 * behave. A concurrent test has eight threads add their own keys and race on shared ones, then
 * checks that nothing was lost and that one caller won each shared key.
 */
#include "kit/QVSafeSet.h"
#include "kit/QVSafeDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(QVSafeSet, ChangesAreSeenByTheNextQuery)
{
    QVSafeSet set;
    set.addObject(QStringLiteral("md5:abc"));
    EXPECT_TRUE(set.containsObject(QStringLiteral("md5:abc")));
    EXPECT_FALSE(set.containsObject(QStringLiteral("md5:abd")));
    set.removeObject(QStringLiteral("md5:abc"));
    EXPECT_FALSE(set.containsObject(QStringLiteral("md5:abc")));
    set.addObject(QStringLiteral("a"));
    set.removeAllObjects();
    EXPECT_FALSE(set.containsObject(QStringLiteral("a")));
}

TEST(QVSafeSet, NullIsIgnored)
{
    QVSafeSet set;
    // A null QString is neither stored nor reported: addObjectIfAbsent returns false for it, and
    // removing it does nothing.
    set.addObject(QString());
    EXPECT_FALSE(set.containsObject(QString()));
    EXPECT_FALSE(set.addObjectIfAbsent(QString()));
    set.removeObject(QString());
    // The empty text is a member like any other.
    EXPECT_TRUE(set.addObjectIfAbsent(QStringLiteral("")));
    EXPECT_TRUE(set.containsObject(QStringLiteral("")));
}

TEST(QVSafeSet, ManyThreadsLoseNothingAndOneWinsEachKey)
{
    QVSafeSet set;
    constexpr int kThreads = 8;
    constexpr int kKeys = 2000;
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < kKeys; ++k) {
                // Own keys never collide, so all 8 times 2000 of them must be present after the
                // join.
                set.addObject(QStringLiteral("own-%1-%2").arg(t).arg(k));
                // All eight threads offer every shared key. Exactly one call per key may return
                // true, so winners must end at 2000.
                if (set.addObjectIfAbsent(QStringLiteral("shared-%1").arg(k)))
                    ++winners;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(winners.load(), kKeys);
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k)
            ASSERT_TRUE(set.containsObject(QStringLiteral("own-%1-%2").arg(t).arg(k)));
    }
}

TEST(QVSafeDictionary, SetRemoveAndNil)
{
    QVSafeDictionary dictionary;
    dictionary.setObject(42, QStringLiteral("a"));
    EXPECT_EQ(dictionary.objectForKey(QStringLiteral("a")), 42);
    // Storing an invalid QVariant removes the key. A null key stores nothing.
    dictionary.setObject(QVariant(), QStringLiteral("a"));
    EXPECT_FALSE(dictionary.objectForKey(QStringLiteral("a")).isValid());
    dictionary.setObject(1, QString());
    EXPECT_FALSE(dictionary.objectForKey(QString()).isValid());
    // A QVariant holding nullptr is a real value, unlike an invalid one: it is stored and read
    // back with type Nullptr until it is removed.
    dictionary.setObject(QVariant::fromValue(nullptr), QStringLiteral("n"));
    EXPECT_EQ(dictionary.objectForKey(QStringLiteral("n")).typeId(), QMetaType::Nullptr);
    dictionary.removeObjectForKey(QStringLiteral("n"));
    EXPECT_FALSE(dictionary.objectForKey(QStringLiteral("n")).isValid());
}
