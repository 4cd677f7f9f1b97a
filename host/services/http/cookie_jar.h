// The cookie jar shared by every request of the HTTP service: libcurl's cookie
// engine behind a share handle, loaded from a file at start, saved in the
// background after a response sets cookies, and saved a last time at exit.
// The file holds one cookie per line in the Netscape cookie-file format.
#pragma once

#include <curl/curl.h>

#include <array>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

namespace nb::http {

class CookieJar {
 public:
  // Loads `file`; a missing, empty or unreadable file gives an empty jar.
  explicit CookieJar(std::filesystem::path file);
  // Stops the background saver; call save_final() first to keep changes.
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Attach to every easy handle (with CURLOPT_SHARE), before the transfer.
  CURLSH* share() const { return share_; }
  // A response carried Set-Cookie: save soon, off the caller's thread.
  void changed();
  // Stops the background saver and writes the file; returns when written.
  void save_final();

  // `.cookies` in $XDG_CACHE_HOME/<identifier>/, else ~/.cache/<identifier>/
  // (HOME, else the account's home directory).
  static std::filesystem::path default_file(std::string_view identifier);

 private:
  void load();
  void save();
  void saver_loop();
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void unlock(CURL*, curl_lock_data data, void* self);

  std::filesystem::path file_;
  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;

  std::mutex saver_mutex_;
  std::condition_variable saver_wake_;
  bool dirty_ = false;
  bool stopping_ = false;
  std::thread saver_;
};

}  // namespace nb::http
