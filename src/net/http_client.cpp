#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "net/clip.h"
#include "net/tls_trust.h"

namespace velkor {
namespace {

using Clock = Context::Clock;

// How often a transfer wakes up to look at its context while nothing moves.
constexpr int pollIntervalMs = 100;
// A reply larger than this is refused rather than buffered.
constexpr std::size_t maxBodyBytes = 64u << 20;
// How much of a failed reply's body goes into the error text.
constexpr std::size_t maxBodyInError = 4096;

void globalInit() {
  static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) std::abort();  // without libcurl nothing of the network layer can work
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string trimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  return std::string(line);
}

// State one transfer shares with the libcurl callbacks.
struct Transfer {
  const Context* ctx;
  HttpResponse response;
  bool tooLarge = false;
  std::string_view upload{};  // what is left of the request body
};

// The request body is handed over through a callback that cannot rewind:
// libcurl silently sends a request again when a reused connection closes
// before the first reply byte, and a transfer must reach the node at most once.
size_t onUpload(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, t->upload.size());
  std::copy_n(t->upload.data(), n, buffer);
  t->upload.remove_prefix(n);
  return n;
}

int cannotSeek(void*, curl_off_t, int) { return CURL_SEEKFUNC_CANTSEEK; }

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (t->response.body.size() + n > maxBodyBytes) {
    t->tooLarge = true;
    return 0;  // makes libcurl stop with a write error
  }
  t->response.body.append(data, n);
  return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  // A new status line starts a new header block (after a 100 Continue, say).
  if (line.starts_with("HTTP/")) t->response.statusLine = trimLineEnd(line);
  return n;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->ctx->done() ? 1 : 0;  // non-zero aborts the transfer
}

// Whether a failed transfer may have delivered the request, so that what it
// did is unknown. Name look-up, connection and TLS handshake failures come
// before anything is sent; so does a time-out that ended the transfer before
// it was about to send.
bool requestMayHaveArrived(CURL* h, CURLcode rc) {
  switch (rc) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return false;
    case CURLE_OPERATION_TIMEDOUT: {
      curl_off_t beforeSending = 0;
      return curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &beforeSending) != CURLE_OK || beforeSending > 0;
    }
    default:
      return true;
  }
}

// A gateway's word that the server behind it gave no usable answer.
bool isGatewayFailure(long status) { return status == 502 || status == 504; }

}  // namespace

struct HttpClient::Impl {
  Options options;
  std::mutex mu;
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;  // owns the connection cache
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Set when no certificates can verify HTTPS here: the handle then speaks
  // plain HTTP only, and an HTTPS request fails with this text.
  std::string httpsRefusal;

  explicit Impl(Options o) : options(std::move(o)) {
    globalInit();
    easy.reset(curl_easy_init());
    multi.reset(curl_multi_init());
    if (!easy || !multi) std::abort();  // allocation failure inside libcurl
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const DefaultTrust& trust = defaultTrust();
    const std::string& caFile = options.caFile.empty() ? trust.caFile : options.caFile;
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    if (options.caFile.empty()) {
      httpsRefusal = trust.httpsRefusal;
      if (trust.revocationBestEffort) curl_easy_setopt(h, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    }
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, httpsRefusal.empty() ? "http,https" : "http");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    if (options.keepCookies) curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine
  }

  // Runs the transfer on the multi handle, waking at least every 100 ms so
  // that the progress callback sees a context that has ended.
  CURLcode perform() {
    CURL* h = easy.get();
    CURLM* m = multi.get();
    if (curl_multi_add_handle(m, h) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    bool finished = false;
    while (!finished) {
      int running = 0;
      if (curl_multi_perform(m, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(m, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
          result = msg->data.result;
          finished = true;
        }
      }
      if (!finished && curl_multi_poll(m, nullptr, 0, pollIntervalMs, nullptr) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
    }
    curl_multi_remove_handle(m, h);
    return result;
  }
};

HttpClient::HttpClient() : HttpClient(Options{}) {}
HttpClient::HttpClient(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const Context& ctx, const HttpRequest& request) {
  if (auto e = ctx.err()) return std::unexpected(*e);
  if (request.method != "GET" && request.method != "POST") {
    return fail("unsupported HTTP method " + request.method);
  }

  // The tighter of the request's own limit and the context's deadline. The
  // deadline is rounded up so that, when it is what stops the transfer, the
  // context has ended by the time we look at it.
  auto limit = request.timeout;
  bool deadlineBinds = false;
  if (auto d = ctx.deadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*d - Clock::now()) + std::chrono::milliseconds(1);
    if (left <= limit) {
      limit = left;
      deadlineBinds = true;
    }
  }
  if (limit.count() <= 0) {
    if (deadlineBinds) return std::unexpected(Context::deadlineError());
    return fail("HTTP request time limit must be positive");
  }

  std::lock_guard lock(impl_->mu);
  CURL* h = impl_->easy.get();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto addHeader = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  for (const auto& [name, value] : request.headers) {
    if (!addHeader(name + ": " + value)) return fail("out of memory building HTTP headers");
  }
  // No "Expect: 100-continue" round trip before a POST body.
  if (request.method == "POST" && !addHeader("Expect:")) return fail("out of memory building HTTP headers");

  Transfer transfer{&ctx, {}, false, request.body};
  impl_->errorBuffer[0] = '\0';
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, onUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, cannotSeek);
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode rc = impl_->perform();
  // The handle must not keep pointers into this call's frame.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_READDATA, nullptr);

  const std::string where = request.method + " " + request.url;
  if (rc != CURLE_OK) {
    if (auto e = ctx.err()) return std::unexpected(*e);
    if (rc == CURLE_OPERATION_TIMEDOUT && deadlineBinds) return std::unexpected(Context::deadlineError());
    if (transfer.tooLarge) return fail(where + ": reply larger than " + std::to_string(maxBodyBytes) + " bytes");
    if (rc == CURLE_UNSUPPORTED_PROTOCOL && !impl_->httpsRefusal.empty()) {
      return fail(where + ": " + impl_->httpsRefusal);
    }
    const ErrorKind kind = requestMayHaveArrived(h, rc) ? ErrorKind::NoReply : ErrorKind::Plain;
    if (rc == CURLE_SEND_FAIL_REWIND) {
      return std::unexpected(Error(
          where + ": Empty reply from server (the connection closed before any reply; not sent again)", kind));
    }
    std::string detail = impl_->errorBuffer[0] ? impl_->errorBuffer : curl_easy_strerror(rc);
    return std::unexpected(Error(where + ": " + detail, kind));
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  transfer.response.status = status;
  if (request.failOnHttpError && status >= 400) {
    const std::string& line =
        transfer.response.statusLine.empty() ? "HTTP status " + std::to_string(status) : transfer.response.statusLine;
    return std::unexpected(Error(where + ": " + line + ": " + clipReply(transfer.response.body, maxBodyInError),
                                 isGatewayFailure(status) ? ErrorKind::NoReply : ErrorKind::Plain));
  }
  return std::move(transfer.response);
}

Result<void> validateHttpUrl(const std::string& url) {
  globalInit();
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return fail("out of memory parsing URL");
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return fail("malformed URL");
  char* scheme = nullptr;
  if (curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return fail("URL has no scheme");
  const std::string s(scheme);
  curl_free(scheme);
  if (s != "http" && s != "https") return fail("unsupported URL scheme \"" + s + "\"");
  char* host = nullptr;
  if (curl_url_get(u.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return fail("URL has no host");
  const bool empty = host[0] == '\0';
  curl_free(host);
  if (empty) return fail("URL has no host");
  return {};
}

}  // namespace velkor
