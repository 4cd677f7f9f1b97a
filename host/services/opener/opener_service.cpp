#include "host/services/opener/opener_service.h"

#include "host/services/opener/default_handler.h"
#include "host/services/opener/open_url_rule.h"
#include "host/shell/app.h"
#include "host/shell/args.h"
#include "host/startup/app_context.h"

namespace nb {
namespace {

class OpenerService final : public Service {
 public:
  std::string_view name() const override { return "opener"; }

  // The allow-list comes from the context; until then nothing may be opened.
  void setup(App& app) override { allow_ = app.context().permissions.opener_allow; }

  void register_operations(OperationRegistry& registry) override {
    register_open_url(registry, &allow_);
  }

 private:
  std::vector<std::string> allow_;
};

}  // namespace

void register_open_url(OperationRegistry& registry, const std::vector<std::string>* allow) {
  registry.add_service_operation(
      "open_url", [allow](const json& args, const CallContext&, Reply reply) {
        auto url = string_arg(args, "url", "open_url", reply);
        if (!url) return;
        std::optional<std::string> with;
        if (args.is_object() && args.contains("with") && !args["with"].is_null()) {
          with = string_arg(args, "with", "open_url", reply);
          if (!with) return;
        }
        if (auto refused = check_open_url(*url, with, *allow)) return reply.error(*refused);
        open_with_default_handler(*url, [reply](std::optional<std::string> error) mutable {
          if (error) return reply.error(*error);
          reply.ok();
        });
      });
}

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }

}  // namespace nb
