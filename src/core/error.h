// Errors are values: a full text, an optional cause and a kind.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace velkor {

enum class ErrorKind {
  Plain,
  FatalSend,         // a send error that ends a batch run
  Cancelled,         // the context was cancelled ("context canceled")
  DeadlineExceeded,  // the context's deadline passed ("context deadline exceeded")
  NoReply,           // the request may have reached the peer, but no answer came back
};

class Error {
 public:
  explicit Error(std::string text, ErrorKind kind = ErrorKind::Plain,
                 std::shared_ptr<const Error> cause = nullptr)
      : text_(std::move(text)), kind_(kind), cause_(std::move(cause)) {}

  const std::string& message() const { return text_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  bool isCancellation() const {
    return kind_ == ErrorKind::Cancelled || kind_ == ErrorKind::DeadlineExceeded;
  }

 private:
  std::string text_;
  ErrorKind kind_;
  std::shared_ptr<const Error> cause_;
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> fail(Error e) { return std::unexpected(std::move(e)); }

// "<message>: <cause text>", keeping the cause attached. A cancellation kind
// carries over, so an ended context stays recognisable through any number of
// wraps without anyone walking the cause chain; so does NoReply, the mark of a
// request whose effect is unknown. A fatal send error does not: only the fatal
// error itself, as the classification returns it, ends a run.
Error wrap(std::string_view message, const Error& cause);

}  // namespace velkor
