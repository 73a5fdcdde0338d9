/*
 * Tests for intrusive reference counting, weak references and cancelable method tasks. Objects
 * report their end through ints and bools that live outside them, so a test can still read the
 * result after the object is gone. The counting tests step one count up and down by hand, then
 * through scoped pointers, then from eight threads at once. The later tests show the other kind of
 * lifetime: a task keeps no object alive, and it does nothing once its object is destroyed, its
 * factory has revoked it or it has been cancelled.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "zezoz/RefCounted.h"
#include "zezoz/RunnableMethod.h"
#include "zezoz/WeakReference.h"

using namespace Zezoz;

namespace {
// Counts its destructions in an int of the test, which must outlive the object. A second delete
// would show as 2.
class CBase : public CRefCountedThreadSafe<CBase>
{
public:
    explicit CBase(int *deleted) : m_deleted(deleted) {}
    virtual ~CBase() { ++*m_deleted; }

private:
    int *m_deleted;
};

class CDerived : public CBase
{
public:
    CDerived(int *deleted, bool *derivedDeleted) : CBase(deleted), m_derivedDeleted(derivedDeleted) {}
    ~CDerived() override { *m_derivedDeleted = true; }

private:
    bool *m_derivedDeleted;
};

class CPlain : public CRefCountedThreadSafeBase
{
};
} // namespace

TEST(RefCounted, BaseCountsFromZeroAndReportsTheLastRelease)
{
    // Lives on the stack, which works because Release() of this base only reports that the count
    // reached zero and leaves the deleting to others.
    CPlain p;
    EXPECT_EQ(p.GetRefCount(), 0);
    EXPECT_FALSE(p.HasOneRef());
    p.AddRef();
    EXPECT_TRUE(p.HasOneRef());
    p.AddRef();
    EXPECT_FALSE(p.HasOneRef());
    EXPECT_FALSE(p.Release());
    EXPECT_TRUE(p.Release());
    // A count that reached zero gives no new reference.
    EXPECT_FALSE(p.AddRefIfNotZero());
    EXPECT_EQ(p.GetRefCount(), 0);
    // Plain AddRef() does raise a count from zero, so the conditional form succeeds after it: 0,
    // 1, then 2.
    p.AddRef();
    EXPECT_TRUE(p.AddRefIfNotZero());
    EXPECT_EQ(p.GetRefCount(), 2);
}

TEST(RefCounted, LastReleaseDeletesThroughTheVirtualDestructor)
{
    int deleted = 0;
    bool derivedDeleted = false;
    // Held as a CBase pointer, so derivedDeleted becomes true only if the delete goes through the
    // virtual destructor.
    CBase *obj = new CDerived(&deleted, &derivedDeleted);
    obj->AddRef();
    obj->AddRef();
    obj->Release();
    EXPECT_EQ(deleted, 0);
    obj->Release();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(derivedDeleted);
}

TEST(ScopedRefptr, CopyMoveAssignAndResetKeepOneReferenceEach)
{
    int deleted = 0;
    CBase *raw = new CBase(&deleted);
    {
        // The new object starts with a count of zero, and this first scoped pointer raises it to
        // 1.
        CScopedRefptr<CBase> a(raw);
        EXPECT_TRUE(a.get()->HasOneRef());
        CScopedRefptr<CBase> b(a);
        EXPECT_EQ(raw->GetRefCount(), 2);
        CScopedRefptr<CBase> c(std::move(b));
        EXPECT_FALSE(b);
        EXPECT_EQ(raw->GetRefCount(), 2);
        c = c; // self-assignment keeps the reference
        EXPECT_EQ(raw->GetRefCount(), 2);
        CScopedRefptr<CBase> d;
        EXPECT_FALSE(d);
        d = a;
        EXPECT_EQ(raw->GetRefCount(), 3);
        EXPECT_TRUE(d == a);
        EXPECT_EQ(&*d, raw);
        // Three pointers, a, c and d, hold the object before this line. The move gives up d's old
        // reference and takes over c's, so 3 becomes 2.
        d = std::move(c);
        EXPECT_EQ(raw->GetRefCount(), 2);
        d.reset();
        a.reset();
        EXPECT_EQ(deleted, 1);
    }
    // The moved-from b and c are empty, so the end of the scope releases nothing a second time.
    EXPECT_EQ(deleted, 1);
}

TEST(ScopedRefptr, CountsStayExactUnderConcurrentCopies)
{
    int deleted = 0;
    CScopedRefptr<CBase> shared(new CBase(&deleted));
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([shared] {
            // Each round adds a reference by copy and hands it on by move, 160000 rounds over the
            // eight threads. One lost update would leave the final count off or delete the object
            // early.
            for (int i = 0; i < 20000; ++i) {
                CScopedRefptr<CBase> copy(shared);
                CScopedRefptr<CBase> moved(std::move(copy));
            }
        });
    for (auto &t : threads)
        t.join();
    // The copies captured by the lambdas are gone once the threads have been joined, so only the
    // local pointer still counts.
    EXPECT_TRUE(shared->HasOneRef());
    shared.reset();
    EXPECT_EQ(deleted, 1);
}

TEST(WeakReference, OwnerInvalidationReachesEveryReference)
{
    CWeakReference empty;
    EXPECT_FALSE(empty.IsValid());

    auto owner = std::make_unique<CWeakReferenceOwner>();
    CWeakReference a = owner->GetRef();
    CWeakReference b = owner->GetRef();
    EXPECT_TRUE(a.IsValid());
    EXPECT_TRUE(owner->HasRefs());
    owner->Invalidate();
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_FALSE(owner->HasRefs());

    CWeakReference c = owner->GetRef(); // fresh after Invalidate
    EXPECT_TRUE(c.IsValid());
    owner.reset();
    EXPECT_FALSE(c.IsValid());
}

TEST(WeakReference, InvalidationOnOneThreadIsSeenOnAnother)
{
    CWeakReferenceOwner owner;
    CWeakReference ref = owner.GetRef();
    // The loop ends only when the invalidation becomes visible to this thread; otherwise join()
    // below would hang. If the thread starts late, it finds the reference invalid at once.
    std::thread reader([&] {
        while (ref.IsValid())
            std::this_thread::yield();
    });
    owner.Invalidate();
    reader.join();
    EXPECT_FALSE(ref.IsValid());
}

namespace {
class CNotifier
{
public:
    explicit CNotifier(std::vector<std::string> *calls) : calls(*calls), m_factory(this) {}
    CCancelableTask *MakeTask(const std::string &text, int n)
    {
        return m_factory.NewRunnableMethod(&CNotifier::Notify, text, n);
    }
    CScopedRunnableMethodFactory<CNotifier> &Factory() { return m_factory; }

    // Refers to the test's vector and not to a copy, so the calls can still be checked after the
    // notifier is destroyed.
    std::vector<std::string> &calls;

private:
    void Notify(const std::string &text, int n) { calls.push_back(text + ":" + std::to_string(n)); }

    CScopedRunnableMethodFactory<CNotifier> m_factory;
};
} // namespace

TEST(RunnableMethod, RunsWithItsOwnCopyOfTheArguments)
{
    std::vector<std::string> calls;
    CNotifier n(&calls);
    std::string text = "first";
    std::unique_ptr<CTask> task(n.MakeTask(text, 1));
    // Changing the string after the task was made must not reach the task, although MakeTask()
    // took it by reference.
    text = "changed";
    task->Run();
    ASSERT_EQ(n.calls.size(), 1u);
    EXPECT_EQ(n.calls[0], "first:1");
    // Running a task does not detach it from the factory; only its deletion does.
    EXPECT_FALSE(n.Factory().empty());
    task.reset();
    EXPECT_TRUE(n.Factory().empty());
}

TEST(RunnableMethod, RevokeAllAndCancelMakeTasksNoOps)
{
    std::vector<std::string> calls;
    CNotifier n(&calls);
    std::unique_ptr<CCancelableTask> revoked(n.MakeTask("revoked", 1));
    n.Factory().RevokeAll();
    // RevokeAll() reaches only the tasks made before it. This one is made afterwards from the same
    // factory and still runs.
    std::unique_ptr<CCancelableTask> later(n.MakeTask("later", 2));
    std::unique_ptr<CCancelableTask> cancelled(n.MakeTask("cancelled", 3));
    cancelled->Cancel();

    revoked->Run();
    cancelled->Run();
    later->Run();
    ASSERT_EQ(n.calls.size(), 1u);
    EXPECT_EQ(n.calls[0], "later:2");
}

TEST(RunnableMethod, TaskOfADestroyedObjectDoesNothing)
{
    std::vector<std::string> calls;
    auto n = std::make_unique<CNotifier>(&calls);
    std::unique_ptr<CTask> task(n->MakeTask("gone", 1));
    n.reset();
    // The task outlives its object. Run() has to notice that before it touches the object, and the
    // vector stays empty.
    task->Run();
    EXPECT_TRUE(calls.empty());
}
