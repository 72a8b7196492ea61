#pragma once
// The system's HTTP client with a local plain-http server standing in for an https host: code
// that insists on https (the update check) sees and checks the https address, while the bytes
// come from a test's or a benchmark's own server on loopback.
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/HttpClient.h"

namespace corvane::testing {

class ServedAsHttps : public platform::HttpClient {
 public:
  // Addresses beginning with `httpsOrigin` ("https://updates.test") go to `httpOrigin`
  // ("http://127.0.0.1:PORT"); any other address goes out as it is.
  ServedAsHttps(std::string httpsOrigin, std::string httpOrigin)
      : https_(std::move(httpsOrigin)),
        http_(std::move(httpOrigin)),
        system_(platform::CreateSystemHttpClient()) {}
  platform::HttpResult Get(const std::string& url, const platform::HttpRequestOptions& options,
                           std::stop_token stop) override {
    const std::string local = url.rfind(https_, 0) == 0 ? http_ + url.substr(https_.size()) : url;
    return system_->Get(local, options, std::move(stop));
  }

 private:
  std::string https_, http_;
  std::unique_ptr<platform::HttpClient> system_;
};

}  // namespace corvane::testing
