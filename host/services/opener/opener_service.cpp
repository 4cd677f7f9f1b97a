/*
 * Registers one operation that checks the page's URL against the allow-list and, if it passes,
 * starts the desktop's handler and answers once the launch has ended.
 */
#include "host/services/opener/opener_service.h"

#include "host/services/opener/default_handler.h"
#include "host/services/opener/open_url_rule.h"
#include "host/shell/app.h"
#include "host/shell/args.h"

namespace nb {
namespace {

class OpenerService final : public Service {
 public:
  explicit OpenerService(OpenerSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "opener"; }

  void register_operations(OperationRegistry& registry) override {
    // Hands out a pointer into this service, so the service must live as long as the registered
    // operation can be called.
    register_open_url(registry, &settings_.allow);
  }

 private:
  OpenerSettings settings_;
};

}  // namespace

void register_open_url(OperationRegistry& registry, const std::vector<std::string>* allow) {
  registry.add("open_url", [allow](const json& args, const CallContext&, Reply reply) {
    auto url = string_arg(args, "url", "open_url", reply);
    if (!url) return;
    if (auto allowed = check_open_url(*url, *allow); !allowed) return reply.finish(allowed);
    // The launch ends after this handler has returned, so the callback keeps its own copy of the
    // reply.
    open_with_default_handler(*url, [reply](Outcome<Done> opened) mutable { reply.finish(opened); });
  });
}

std::unique_ptr<Service> make_opener_service(OpenerSettings settings) {
  return std::make_unique<OpenerService>(std::move(settings));
}

}  // namespace nb
