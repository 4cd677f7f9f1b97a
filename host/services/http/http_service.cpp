#include "host/services/http/http_service.h"

namespace nb {
namespace {

// Registered in its place in the start-up order; filled in by its own work.
class HttpService final : public Service {
 public:
  std::string_view name() const override { return "http"; }
};

}  // namespace

std::unique_ptr<Service> make_http_service() { return std::make_unique<HttpService>(); }

}  // namespace nb
