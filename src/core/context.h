// Cancellation context: cancelled by its creator, may carry a deadline, ends
// when its parent ends, and can be tested without blocking. Copies share state.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/error.h"

namespace velkor {

class Context {
 public:
  using Clock = std::chrono::steady_clock;
  using CancelFunc = std::function<void()>;  // thread-safe, idempotent

  static Context background();
  static std::pair<Context, CancelFunc> withCancel(const Context& parent);
  static std::pair<Context, CancelFunc> withTimeout(const Context& parent, Clock::duration timeout);

  bool done() const { return err().has_value(); }
  // Empty while live; then "context canceled" or "context deadline exceeded".
  std::optional<Error> err() const;
  // The earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> deadline() const;

  // Sleeps for `d` or until the context ends, whichever comes first.
  // Returns false when the context ended.
  bool sleepFor(Clock::duration d) const;

  static Error canceledError();
  static Error deadlineError();

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace velkor
