/*
 * Connects the page's five calls to one FetchEngine and owns what that engine depends on: the URL
 * scope, the cookie jar and the settings. Registering the operations starts the engine;
 * http_fetch_start turns the page's config into a prepared request and answers with its handle,
 * and the other four calls hand a handle to the engine method they were registered with. Stopping
 * ends the engine before the jar, which the engine holds by reference.
 */
#include "host/services/http/http_service.h"

#include <optional>

#include "host/shell/app.h"
#include "host/shell/args.h"
#include "host/services/http/cookie_jar.h"
#include "host/services/http/fetch_engine.h"
#include "host/services/http/request_record.h"
#include "host/services/http/url_scope.h"

namespace nb {
namespace {

class HttpService final : public Service {
 public:
  explicit HttpService(HttpSettings settings) : settings_(std::move(settings)) {}
  ~HttpService() override { stop(); }

  std::string_view name() const override { return "http"; }

  void register_operations(OperationRegistry& registry) override {
    // A second registration must not run start() again: it would replace the jar under a running
    // engine.
    if (!engine_) start();
    registry.add("http_fetch_start", [this](const json& args, const CallContext& context, Reply reply) {
      auto config = object_arg(args, "clientConfig", "http_fetch_start", reply);
      if (!config) return;
      if (!engine_) return reply.error("the HTTP service is not running");
      // The prepared request takes this scope pointer along, so scope_ has to outlive the engine's
      // transfers; stop() leaves it in place.
      http::RequestPolicy policy{scope_.get(), settings_.user_agent, http::origin_of_page(context.page_url)};
      auto prepared = http::prepare_request(*config, policy);
      if (!prepared) return reply.error(prepared.error());
      reply.ok(engine_->add_request(std::move(*prepared)));
    });
    add_handle_operation(registry, "http_fetch_send", &http::FetchEngine::send);
    add_handle_operation(registry, "http_fetch_read_body", &http::FetchEngine::read_body);
    add_handle_operation(registry, "http_fetch_cancel", &http::FetchEngine::cancel);
    add_handle_operation(registry, "http_fetch_cancel_body", &http::FetchEngine::cancel_body);
  }

  void run_exit(App&) override { stop(); }

 private:
  using HandleCall = void (http::FetchEngine::*)(std::uint32_t, Reply);

  void add_handle_operation(OperationRegistry& registry, const char* name, HandleCall call) {
    registry.add(name, [this, name, call](const json& args, const CallContext&, Reply reply) {
      auto rid = uint_arg(args, "rid", name, reply);
      if (!rid) return;
      if (!engine_) return reply.error("the HTTP service is not running");
      // Handles have 32 bits. Without this test the cast would wrap, and 4294967297 would act on
      // handle 1.
      if (*rid > 0xFFFFFFFFull) return reply.error("invalid handle " + std::to_string(*rid));
      (engine_.get()->*call)(static_cast<std::uint32_t>(*rid), std::move(reply));
    });
  }

  void start() {
    scope_ = std::make_unique<http::UrlScope>(settings_.allow_list);
    jar_ = std::make_unique<http::CookieJar>(settings_.cookie_file);
    engine_ = std::make_unique<http::FetchEngine>(*jar_);
  }

  // Ends the transfers, then makes the final save of the cookie jar.
  void stop() {
    // Both run_exit and the destructor come here; the second time both pointers are null and
    // nothing is saved again.
    engine_.reset();
    if (jar_) jar_->save_final();
    jar_.reset();
  }

  HttpSettings settings_;
  std::unique_ptr<http::UrlScope> scope_;
  std::unique_ptr<http::CookieJar> jar_;
  std::unique_ptr<http::FetchEngine> engine_;
};

}  // namespace

std::unique_ptr<Service> make_http_service(HttpSettings settings) {
  return std::make_unique<HttpService>(std::move(settings));
}

}  // namespace nb
