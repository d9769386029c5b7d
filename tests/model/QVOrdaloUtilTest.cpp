// The services base: observers are added and removed in pairs with the library, the library is held
// weakly, and a service destroyed while bound still removes its observers.

#include "model/QVOrdaloUtil.h"

#include <gtest/gtest.h>

namespace {
class CountingService : public QVOrdaloUtil {
public:
    explicit CountingService(int *added, int *removed) : m_added(added), m_removed(removed) {}
    ~CountingService() override { releaseLibrary(); }

protected:
    void addObservers() override { ++*m_added; }
    void removeObservers() override { ++*m_removed; }

private:
    int *m_added;
    int *m_removed;
};
} // namespace

TEST(QVOrdaloUtil, ObserversFollowTheLibrary)
{
    int added = 0;
    int removed = 0;
    QObject library;
    {
        CountingService service(&added, &removed);
        service.setLibrary(&library);
        service.setLibrary(nullptr);
        EXPECT_EQ(added, 1);
        EXPECT_EQ(removed, 1);
        service.setLibrary(&library);
        service.setLibrary(&library); // the same again: removed and added again
        EXPECT_EQ(added, 3);
        EXPECT_EQ(removed, 2);
    } // destroyed while bound: reported, and the observers are removed all the same
    EXPECT_EQ(removed, 3);

    CountingService weak(&added, &removed);
    {
        QObject gone;
        weak.setLibrary(&gone);
    }
    EXPECT_EQ(weak.library(), nullptr);
    EXPECT_EQ(removed, 3);
}
