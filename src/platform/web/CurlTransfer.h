#pragma once
// One network transfer on the worker: a libcurl easy handle set up from the request, its
// callbacks feeding the shared Transfer, and the outcome turned into the published result.
// Internal to the web request facility; worker thread only.
#include <curl/curl.h>

#include <memory>
#include <string>

#include "platform/web/Location.h"
#include "platform/web/Transfer.h"

namespace quill::platform {

class CurlTransfer {
 public:
  // REQUIRES: the transfer's location is a NetworkLocation.
  explicit CurlTransfer(std::shared_ptr<Transfer> transfer);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Null when libcurl could not set the handle up; Complete then reports why.
  CURL* Easy() const { return easy_; }
  const std::shared_ptr<Transfer>& Target() const { return transfer_; }

  // Publishes the outcome of a transfer libcurl finished with `code`.
  void Complete(CURLcode code);

 private:
  bool Configure();
  static size_t OnBody(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  size_t Body(const char* data, size_t size);
  void Header(std::string_view line);

  std::shared_ptr<Transfer> transfer_;
  const NetworkLocation& location_;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  HttpHeaders responseHeaders_;
  bool sizeAnnounced_ = false;
  bool outOfMemory_ = false;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace quill::platform
