#pragma once
// The HTTPS transport of every API call, over libcurl, which the first
// request loads (curl_library.h): building the client loads nothing.
//
// `send` takes a request through named steps: its target (base URL and
// whether the token goes), the agent call's client identity, the header
// checks, the libcurl handle, then one exchange per hop with the redirect
// rule of redirect.h between them. A request that cannot be made fails
// with a TransportError of kind Refused and sends nothing (so does one made
// when libcurl cannot be loaded); one whose body a redirect would take to
// another origin fails as Refused at that redirect, one that meets a
// redirect the rule does not follow as Redirect. See api/transport_error.h
// for the other kinds. Every message names the
// request's URL without its password (core::printable_url).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/request.h"
#include "platform/system.h"

namespace qm::http {

class HttpClient : public api::ApiTransport {
 public:
  ~HttpClient() override;
  std::optional<std::string> server_url() const override;
  api::Response send(api::Request request) override;

  struct State;

 private:
  struct Target {
    std::string base;  // without trailing "/"
    bool send_token;
  };
  // The steps of `send`, in order; each throws TransportError (Refused)
  // when the request cannot be made.
  Target target(const api::Request& request) const;
  std::optional<std::string> client_identity(const api::Request& request) const;
  void check_headers(const api::Request& request, const Target& target) const;

  friend std::shared_ptr<HttpClient> build_http_client(std::optional<std::string>, std::optional<std::string>,
                                                       std::optional<std::string>, const platform::System&);
  HttpClient();
  std::unique_ptr<State> state_;
};

// Reads the CA certificate file when given (extra trust anchors beside the
// system's), drops trailing "/" from the server and makes the shared client.
// Files and proxy variables are read through `system`.
std::shared_ptr<HttpClient> build_http_client(std::optional<std::string> server, std::optional<std::string> token,
                                              std::optional<std::string> ca_cert_path,
                                              const platform::System& system = {});

// "quillctl/1.0.0-rc.4"
std::string user_agent();

}  // namespace qm::http
