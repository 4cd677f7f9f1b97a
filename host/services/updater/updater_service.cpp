// The update service: checks and installs on worker threads, answering the
// page through the bridge and sending download progress on its channel.
#include "host/services/updater/updater_service.h"

#include <stdexcept>
#include <thread>

#include "host/services/updater/app_dir.h"
#include "host/services/updater/elevate_pkexec.h"
#include "host/services/updater/update_endpoint.h"
#include "host/services/updater/updater.h"
#include "host/shell/app.h"
#include "host/shell/args.h"

namespace nb {
namespace {

class UpdaterService final : public Service {
 public:
  explicit UpdaterService(UpdaterSettings settings) : settings_(std::move(settings)) {}

  std::string_view name() const override { return "updater"; }

  void setup(App&) override {
    auto valid = updater::validate_endpoints(settings_.endpoints, settings_.development_build);
    if (!valid) throw std::runtime_error(valid.error());
    updater_ = std::make_shared<updater::Updater>(updater::UpdaterConfig{
        settings_.endpoints, settings_.public_key, settings_.version, updater::running_executable(),
        updater::make_pkexec_elevator(), settings_.development_build});
  }

  void register_operations(OperationRegistry& registry) override {
    // The page passes no arguments: the build's settings decide everything.
    registry.add("check_for_update", [this](const json&, const CallContext&, Reply reply) {
      std::thread([u = updater_, reply]() mutable { reply.finish(u->check()); }).detach();
    });

    registry.add("download_and_install_update", [this](const json& args,
                                                       const CallContext& context, Reply reply) {
      constexpr std::string_view command = "download_and_install_update";
      auto rid = uint_arg(args, "rid", command, reply);
      if (!rid) return;
      if (!args.contains("onEvent")) return reply.error(missing_key_error(command, "onEvent"));
      Channel channel = context.open_channel ? context.open_channel(args["onEvent"]) : Channel{};
      if (!channel.valid())
        return reply.error(invalid_type_error(command, "onEvent", args["onEvent"], "a channel"));
      std::thread([u = updater_, rid = *rid, channel, reply]() mutable {
        reply.finish(
            u->download_and_install(rid, [&channel](json event) { channel.send(std::move(event)); }));
      }).detach();
    });

    // Update records are the only host-side resources the page holds.
    registry.add("resource_close", [this](const json& args, const CallContext&, Reply reply) {
      auto rid = uint_arg(args, "rid", "resource_close", reply);
      if (!rid) return;
      if (!updater_->close(*rid))
        return reply.error("resource id " + std::to_string(*rid) + " is invalid");
      reply.ok(nullptr);
    });
  }

 private:
  UpdaterSettings settings_;
  // Shared with the worker threads, which may outlive a call.
  std::shared_ptr<updater::Updater> updater_;
};

}  // namespace

std::unique_ptr<Service> make_updater_service(UpdaterSettings settings) {
  return std::make_unique<UpdaterService>(std::move(settings));
}

}  // namespace nb
