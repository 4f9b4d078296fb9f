#include "core/error.h"

namespace velkor {

Error wrap(std::string_view message, const Error& cause) {
  std::string text;
  text.reserve(message.size() + 2 + cause.message().size());
  text.append(message).append(": ").append(cause.message());
  const bool carried = cause.isCancellation() || cause.kind() == ErrorKind::NoReply;
  const ErrorKind kind = carried ? cause.kind() : ErrorKind::Plain;
  return Error(std::move(text), kind, std::make_shared<const Error>(cause));
}

}  // namespace velkor
