#include <gtest/gtest.h>

#include "ko/Shared.h"

namespace {

struct Counted : ko::Shared {
    static inline int destroyed = 0;
    ko::Ptr<Counted> next;
    ~Counted() override { ++destroyed; }
};

TEST(Ptr, CopyAndReleaseCallsDeleterOnce) {
    Counted::destroyed = 0;
    {
        ko::Ptr<Counted> a(new Counted);
        EXPECT_EQ(a->refCount(), 1u);
        ko::Ptr<Counted> b = a;
        EXPECT_EQ(a->refCount(), 2u);
        a.reset();
        EXPECT_EQ(Counted::destroyed, 0);
    }
    EXPECT_EQ(Counted::destroyed, 1);
}

TEST(Ptr, AssignFromInsideReleasedObject) {
    Counted::destroyed = 0;
    ko::Ptr<Counted> head(new Counted);
    head->next = new Counted;
    head->next->next = new Counted;
    while (head) head = head->next;  // each step releases the only reference to the old head
    EXPECT_EQ(Counted::destroyed, 3);
    ko::Ptr<Counted> h2(new Counted);
    h2->next = new Counted;
    h2 = std::move(h2->next);
    EXPECT_EQ(Counted::destroyed, 4);
    EXPECT_EQ(h2->refCount(), 1u);
}

TEST(Ptr, SelfAssignKeepsObject) {
    ko::Ptr<Counted> a(new Counted);
    Counted::destroyed = 0;
    auto& alias = a;
    a = alias;
    EXPECT_EQ(Counted::destroyed, 0);
    EXPECT_EQ(a->refCount(), 1u);
}

}  // namespace
