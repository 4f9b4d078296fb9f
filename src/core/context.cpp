#include "core/context.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velkor {

struct Context::State {
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  mutable std::mutex mu;
  mutable std::condition_variable cv;
  mutable std::optional<Error> err;  // set once, by cancel or by the deadline

  std::optional<Error> check() const {
    {
      std::lock_guard lock(mu);
      if (err) return err;
    }
    if (deadline && Clock::now() >= *deadline) return finish(Context::deadlineError());
    if (parent) {
      if (auto e = parent->check()) return finish(*e);
    }
    return std::nullopt;
  }

  std::optional<Error> finish(Error e) const {
    std::lock_guard lock(mu);
    if (!err) err = std::move(e);
    cv.notify_all();
    return err;
  }
};

Error Context::canceledError() { return Error("context canceled", ErrorKind::Cancelled); }
Error Context::deadlineError() { return Error("context deadline exceeded", ErrorKind::DeadlineExceeded); }

Context Context::background() { return Context(std::make_shared<State>()); }

std::pair<Context, Context::CancelFunc> Context::withCancel(const Context& parent) {
  auto s = std::make_shared<State>();
  s->parent = parent.state_;
  s->deadline = parent.deadline();
  CancelFunc cancel = [weak = std::weak_ptr<State>(s)] {
    if (auto st = weak.lock()) st->finish(canceledError());
  };
  return {Context(s), cancel};
}

std::pair<Context, Context::CancelFunc> Context::withTimeout(const Context& parent, Clock::duration timeout) {
  auto [ctx, cancel] = withCancel(parent);
  auto own = Clock::now() + timeout;
  ctx.state_->deadline = ctx.state_->deadline ? std::min(*ctx.state_->deadline, own) : own;
  return {ctx, cancel};
}

std::optional<Error> Context::err() const { return state_->check(); }

std::optional<Context::Clock::time_point> Context::deadline() const {
  std::optional<Clock::time_point> d;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!d || *s->deadline < *d)) d = s->deadline;
  }
  return d;
}

bool Context::sleepFor(Clock::duration d) const {
  // Waits in short slices so that a parent's cancel or a deadline is seen
  // promptly without the parent having to know its children.
  const auto until = Clock::now() + d;
  constexpr auto slice = std::chrono::milliseconds(10);
  while (true) {
    if (done()) return false;
    auto now = Clock::now();
    if (now >= until) return true;
    std::unique_lock lock(state_->mu);
    state_->cv.wait_for(lock, std::min<Clock::duration>(slice, until - now), [&] { return state_->err.has_value(); });
  }
}

}  // namespace velkor
