#pragma once
// The HTTPS transport of every API call, over libcurl.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/api.h"

namespace qm::cli {

class HttpClient : public commands::ApiTransport {
 public:
  ~HttpClient() override;
  std::optional<std::string> server_url() const override;
  commands::Response send(commands::Request request) override;

  struct State;

 private:
  friend std::shared_ptr<HttpClient> build_http_client(std::optional<std::string>, std::optional<std::string>,
                                                       std::optional<std::string>);
  HttpClient();
  std::unique_ptr<State> state_;
};

// Reads the CA certificate file when given (extra trust anchors beside the
// system's), drops trailing "/" from the server and makes the shared client.
std::shared_ptr<HttpClient> build_http_client(std::optional<std::string> server, std::optional<std::string> token,
                                              std::optional<std::string> ca_cert_path);

// "quillctl/1.0.0-rc.4"
std::string user_agent();

}  // namespace qm::cli
