// Device-token store on libsecret's asynchronous API.
#include <libsecret/secret.h>

#include "host/operations/device_token_store.h"

namespace nb {
namespace {

constexpr const char* kAccount = "device-token";
constexpr const char* kLabel = "Nebulark Companion device token";

// Items are found by their attributes alone, whatever schema name they were
// stored with (secret-tool stores its own).
const SecretSchema* token_schema() {
  // Static, because the asynchronous calls are handed a pointer to it. The entry with a null name
  // ends the attribute list.
  static const SecretSchema schema = {
      "com.nebulark.companion.DeviceToken",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// The callback data of one libsecret call.
struct Call {
  // Allocated when a call starts and owned by its callback, which takes it into a unique_ptr so
  // that every return path there frees it.
  DeviceTokenStore::Done finish;
};

// Takes ownership of `error`, which must not be null. The text is copied before the error that
// holds it is freed.
Outcome<json> failure(GError* error) {
  std::string text = error->message ? error->message : "credential store error";
  g_error_free(error);
  return Failure{std::move(text)};
}

}  // namespace

// The object must live in a shared_ptr, since each operation calls shared_from_this(). The private
// constructor is out of reach of make_shared, hence the plain new.
std::shared_ptr<DeviceTokenStore> DeviceTokenStore::create(std::string identifier) {
  return std::shared_ptr<DeviceTokenStore>(new DeviceTokenStore(std::move(identifier)));
}

void DeviceTokenStore::enqueue(Step step, Done done) {
  queue_.push_back(Pending{std::move(step), std::move(done)});
  if (!busy_) run_next();
}

// Starts the oldest waiting step and hands it a finish callback that reports the outcome and then
// calls run_next() again. Each step must call finish exactly once: without it busy_ stays true and
// the queue stands still, and a second call would start two steps side by side.
void DeviceTokenStore::run_next() {
  if (queue_.empty()) {
    busy_ = false;
    return;
  }
  busy_ = true;
  Pending next = std::move(queue_.front());
  queue_.pop_front();
  auto self = shared_from_this();
  next.step([self, done = std::move(next.done)](Outcome<json> outcome) {
    // busy_ is still true while `done` runs, so an operation requested from inside it is queued
    // and starts from the run_next() below.
    done(std::move(outcome));
    self->run_next();
  });
}

void DeviceTokenStore::read(Done done) {
  auto self = shared_from_this();
  enqueue(
      [self](Done finish) {
        secret_password_lookup(
            token_schema(), nullptr,
            +[](GObject*, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Call> call(static_cast<Call*>(data));
              GError* error = nullptr;
              gchar* secret = secret_password_lookup_finish(result, &error);
              // A null secret comes back both on failure and when no item matches. Only `error`
              // tells the two apart, so it is checked first.
              if (error) return call->finish(failure(error));
              if (!secret) return call->finish(json(nullptr));
              json token = std::string(secret);
              secret_password_free(secret);
              call->finish(std::move(token));
            },
            new Call{std::move(finish)}, "service", self->identifier_.c_str(), "account",
            kAccount, nullptr);
      },
      std::move(done));
}

void DeviceTokenStore::write(std::string token, Done done) {
  auto self = shared_from_this();
  // std::function may copy the step below. Through the shared pointer all copies refer to one
  // string, which the step overwrites once the store call has started.
  auto secret = std::make_shared<std::string>(std::move(token));
  enqueue(
      [self, secret](Done finish) {
        // Storing under the same attributes replaces the existing item.
        secret_password_store(
            token_schema(), SECRET_COLLECTION_DEFAULT, kLabel, secret->c_str(), nullptr,
            +[](GObject*, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Call> call(static_cast<Call*>(data));
              GError* error = nullptr;
              secret_password_store_finish(result, &error);
              if (error) return call->finish(failure(error));
              call->finish(json(nullptr));
            },
            new Call{std::move(finish)}, "service", self->identifier_.c_str(), "account",
            kAccount, nullptr);
        // libsecret has copied the secret; wipe ours.
        std::fill(secret->begin(), secret->end(), '\0');
      },
      std::move(done));
}

// Clears by the same two attributes that read() and write() use, so it reaches the item they work
// on.
void DeviceTokenStore::remove(Done done) {
  auto self = shared_from_this();
  enqueue(
      [self](Done finish) {
        secret_password_clear(
            token_schema(), nullptr,
            +[](GObject*, GAsyncResult* result, gpointer data) {
              std::unique_ptr<Call> call(static_cast<Call*>(data));
              GError* error = nullptr;
              // FALSE without an error: nothing was stored, which is success.
              secret_password_clear_finish(result, &error);
              if (error) return call->finish(failure(error));
              call->finish(json(nullptr));
            },
            new Call{std::move(finish)}, "service", self->identifier_.c_str(), "account",
            kAccount, nullptr);
      },
      std::move(done));
}

}  // namespace nb
