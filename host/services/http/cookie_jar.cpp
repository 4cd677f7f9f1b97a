#include "host/services/http/cookie_jar.h"

#include "host/base/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>

namespace nb::http {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

Easy easy_on(CURLSH* share) {
  Easy easy(curl_easy_init());
  if (easy) curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
  return easy;
}

}  // namespace

CookieJar::CookieJar(std::filesystem::path file) : file_(std::move(file)) {
  share_ = curl_share_init();
  curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieJar::lock);
  curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieJar::unlock);
  curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
  curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  load();
  saver_ = std::thread([this] { saver_loop(); });
}

CookieJar::~CookieJar() {
  {
    std::lock_guard lock(saver_mutex_);
    stopping_ = true;
  }
  saver_wake_.notify_all();
  if (saver_.joinable()) saver_.join();
  curl_share_cleanup(share_);
}

std::filesystem::path CookieJar::default_file(std::string_view identifier) {
  // Never a folder relative to wherever the program was started; with no
  // home at all, one only root could write.
  return std::filesystem::path(user_cache_home().value_or("/.cache")) / std::string(identifier) /
         ".cookies";
}

void CookieJar::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  static_cast<CookieJar*>(self)->locks_[data].lock();
}

void CookieJar::unlock(CURL*, curl_lock_data data, void* self) {
  static_cast<CookieJar*>(self)->locks_[data].unlock();
}

void CookieJar::load() {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (!ec) std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ec);
  std::ifstream in(file_);
  if (!in) return;
  Easy easy = easy_on(share_);
  if (!easy) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comment lines are skipped by libcurl, except its "#HttpOnly_" prefix.
    if (!line.empty()) curl_easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
  }
}

// Copies the jar (under the share lock) and writes it whole, so a crash
// never leaves half a file.
void CookieJar::save() {
  Easy easy = easy_on(share_);
  if (!easy) return;
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(easy.get(), CURLINFO_COOKIELIST, &cookies) != CURLE_OK) return;
  std::string text = "# Netscape HTTP Cookie File\n";
  for (curl_slist* item = cookies; item; item = item->next) {
    text += item->data;
    text += '\n';
  }
  curl_slist_free_all(cookies);

  // Cookies are secrets: the file is the player's alone.
  if (!make_directories(file_.parent_path().string())) return;
  (void)write_file_atomically(file_.string(), text, 0600);
}

void CookieJar::changed() {
  {
    std::lock_guard lock(saver_mutex_);
    dirty_ = true;
  }
  saver_wake_.notify_one();
}

void CookieJar::save_final() {
  {
    std::lock_guard lock(saver_mutex_);
    stopping_ = true;
  }
  saver_wake_.notify_all();
  if (saver_.joinable()) saver_.join();
  save();
}

void CookieJar::saver_loop() {
  std::unique_lock lock(saver_mutex_);
  for (;;) {
    saver_wake_.wait(lock, [this] { return dirty_ || stopping_; });
    if (stopping_) return;
    dirty_ = false;
    lock.unlock();
    save();
    lock.lock();
  }
}

}  // namespace nb::http
