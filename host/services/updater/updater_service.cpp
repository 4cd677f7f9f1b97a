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

using updater::CheckOptions;
using updater::RequestSettings;

// Reads the optional request settings a caller may pass; the page passes
// none. False after answering `reply` with the invalid-arguments text.
bool read_settings(const json& args, std::string_view command, RequestSettings& settings,
                   Reply& reply) {
  if (!args.is_object()) return true;
  if (auto it = args.find("headers"); it != args.end() && !it->is_null()) {
    bool ok = it->is_object() || it->is_array();
    if (it->is_object()) {
      for (auto h = it->begin(); ok && h != it->end(); ++h) {
        ok = h->is_string();
        if (ok) settings.headers.emplace_back(h.key(), h->get<std::string>());
      }
    } else {
      for (const auto& pair : *it) {
        ok = ok && pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string();
        if (ok) settings.headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
      }
    }
    if (!ok) {
      reply.error(invalid_type_error(command, "headers", *it, "a map of header names to values"));
      return false;
    }
  }
  if (auto it = args.find("timeout"); it != args.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) {
      reply.error(invalid_type_error(command, "timeout", *it, "milliseconds as an integer"));
      return false;
    }
    settings.timeout = std::chrono::milliseconds(it->get<std::uint64_t>());
  }
  return true;
}

bool read_check_options(const json& args, CheckOptions& options, Reply& reply) {
  constexpr std::string_view command = "check_for_update";
  if (!read_settings(args, command, options.settings, reply)) return false;
  if (!args.is_object()) return true;
  if (auto it = args.find("proxy"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return reply.error(invalid_type_error(command, "proxy", *it, "a string")), false;
    options.settings.proxy = it->get<std::string>();
  }
  if (auto it = args.find("noProxy"); it != args.end() && !it->is_null()) {
    if (!it->is_boolean()) return reply.error(invalid_type_error(command, "noProxy", *it, "a boolean")), false;
    options.settings.proxy_off = it->get<bool>();
  }
  if (auto it = args.find("target"); it != args.end() && !it->is_null()) {
    if (!it->is_string()) return reply.error(invalid_type_error(command, "target", *it, "a string")), false;
    options.target = it->get<std::string>();
  }
  if (auto it = args.find("allowDowngrades"); it != args.end() && !it->is_null()) {
    if (!it->is_boolean())
      return reply.error(invalid_type_error(command, "allowDowngrades", *it, "a boolean")), false;
    options.allow_downgrades = it->get<bool>();
  }
  return true;
}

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
    registry.add_service_operation(
        "check_for_update", [this](const json& args, const CallContext&, Reply reply) {
          CheckOptions options;
          if (!read_check_options(args, options, reply)) return;
          std::thread([u = updater_, options = std::move(options), reply]() mutable {
            reply.finish(u->check(options));
          }).detach();
        });

    registry.add_service_operation(
        "download_and_install_update", [this](const json& args, const CallContext& context,
                                              Reply reply) {
          constexpr std::string_view command = "download_and_install_update";
          auto rid = uint_arg(args, "rid", command, reply);
          if (!rid) return;
          if (!args.contains("onEvent")) return reply.error(missing_key_error(command, "onEvent"));
          Channel channel = context.open_channel ? context.open_channel(args["onEvent"]) : Channel{};
          if (!channel.valid())
            return reply.error(invalid_type_error(command, "onEvent", args["onEvent"], "a channel"));
          RequestSettings extra;
          if (!read_settings(args, command, extra, reply)) return;
          std::thread([u = updater_, rid = *rid, extra = std::move(extra), channel, reply]() mutable {
            auto done = u->download_and_install(
                rid, extra, [&channel](json event) { channel.send(std::move(event)); });
            if (done) reply.ok(nullptr);
            else reply.error(done.error());
          }).detach();
        });

    // Update records are the only host-side resources the page holds.
    registry.add_service_operation(
        "resource_close", [this](const json& args, const CallContext&, Reply reply) {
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
