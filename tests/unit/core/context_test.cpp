#include <gtest/gtest.h>

#include <thread>

#include "core/context.h"

namespace velkor {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  auto ctx = Context::background();
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.deadline());
}

TEST(Context, CancelEndsChildAndGrandchildButNotParent) {
  auto root = Context::background();
  auto [child, cancel] = Context::withCancel(root);
  auto [grandchild, cancel2] = Context::withCancel(child);
  cancel();
  cancel();  // idempotent
  ASSERT_TRUE(grandchild.done());
  EXPECT_EQ(grandchild.err()->message(), "context canceled");
  EXPECT_EQ(grandchild.err()->kind(), ErrorKind::Cancelled);
  EXPECT_FALSE(root.done());
}

TEST(Context, DeadlineEndsWithItsOwnError) {
  auto [ctx, release] = Context::withTimeout(Context::background(), 20ms);
  EXPECT_FALSE(ctx.done());
  EXPECT_FALSE(ctx.sleepFor(5s));
  ASSERT_TRUE(ctx.done());
  EXPECT_EQ(ctx.err()->message(), "context deadline exceeded");
  EXPECT_EQ(ctx.err()->kind(), ErrorKind::DeadlineExceeded);
}

TEST(Context, ChildOfCancelledParentIsCancelledAtOnceWithParentsError) {
  auto [parent, cancel] = Context::withCancel(Context::background());
  cancel();
  auto [child, release] = Context::withTimeout(parent, 30s);
  ASSERT_TRUE(child.done());
  EXPECT_EQ(child.err()->kind(), ErrorKind::Cancelled);
}

TEST(Context, SleepWakesOnCancelFromAnotherThread) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread t([cancel] { std::this_thread::sleep_for(20ms); cancel(); });
  EXPECT_FALSE(ctx.sleepFor(10s));
  t.join();
}

}  // namespace
}  // namespace velkor
