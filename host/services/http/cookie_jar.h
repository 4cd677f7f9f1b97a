// The cookie jar shared by every request of the HTTP service: a libsoup
// cookie jar in memory, loaded from a file at start, saved in the background
// after a response changes it, and saved a last time at exit. The file is in
// the Netscape cookie-file format (cookie_file.h), so jars written by earlier
// versions load as they are; session cookies are kept across restarts too.
#pragma once

#include <libsoup/soup.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "host/base/glib_ptr.h"

namespace nb::http {

class CookieJar {
 public:
  // Loads `file`; a missing, empty or unreadable file gives an empty jar.
  explicit CookieJar(std::filesystem::path file);
  // Stops the background saver; call save_final() first to keep changes.
  ~CookieJar();
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // The jar to add to the sessions. Only one thread may use it at a time:
  // the one that sends the requests, and at exit the one that saves.
  SoupCookieJar* jar() const { return jar_.get(); }
  // On the sending thread, after a response: when the jar changed, its
  // content is copied now and written to the file off this thread.
  void save_if_changed();
  // Stops the background saver and writes the file; returns when written.
  // No request may be running.
  void save_final();

  // `.cookies` in $XDG_CACHE_HOME/<identifier>/, else ~/.cache/<identifier>/
  // (HOME, else the account's home directory).
  static std::filesystem::path default_file(std::string_view identifier);

 private:
  void load();
  std::string file_text() const;
  void write(const std::string& text);
  void saver_loop();

  std::filesystem::path file_;
  GObjectPtr<SoupCookieJar> jar_;
  bool changed_ = false;  // set by the jar's "changed" signal

  std::mutex saver_mutex_;
  std::condition_variable saver_wake_;
  std::optional<std::string> pending_;  // the latest copy not yet written
  bool stopping_ = false;
  std::thread saver_;
};

}  // namespace nb::http
