#include "host/services/http/cookie_jar.h"

#include "host/base/user_files.h"
#include "host/services/http/cookie_file.h"

#include <fstream>

namespace nb::http {
namespace {

SoupCookie* soup_cookie_from(const CookieLine& line) {
  // A leading dot is how libsoup marks a cookie that subdomains share.
  std::string domain = (line.include_subdomains ? "." : "") + line.domain;
  SoupCookie* cookie = soup_cookie_new(line.name.c_str(), line.value.c_str(), domain.c_str(), line.path.c_str(), -1);
  if (line.expires != 0) {
    GDateTime* expires = g_date_time_new_from_unix_utc(line.expires);
    // Past what GLib's dates reach (the year 9999): as good as never.
    if (!expires) expires = g_date_time_new_utc(9999, 12, 31, 23, 59, 59);
    soup_cookie_set_expires(cookie, expires);
    g_date_time_unref(expires);
  }
  soup_cookie_set_secure(cookie, line.secure);
  soup_cookie_set_http_only(cookie, line.http_only);
  return cookie;
}

CookieLine cookie_line_from(SoupCookie* cookie) {
  CookieLine line;
  const char* cookie_domain = soup_cookie_get_domain(cookie);
  std::string_view domain = cookie_domain ? cookie_domain : "";
  line.include_subdomains = domain.starts_with('.');
  if (line.include_subdomains) domain.remove_prefix(1);
  line.domain = std::string(domain);
  const char* path = soup_cookie_get_path(cookie);
  line.path = path && *path ? path : "/";
  line.secure = soup_cookie_get_secure(cookie);
  line.http_only = soup_cookie_get_http_only(cookie);
  if (GDateTime* expires = soup_cookie_get_expires(cookie)) line.expires = g_date_time_to_unix(expires);
  const char* name = soup_cookie_get_name(cookie);
  const char* value = soup_cookie_get_value(cookie);
  line.name = name ? name : "";
  line.value = value ? value : "";
  return line;
}

}  // namespace

CookieJar::CookieJar(std::filesystem::path file) : file_(std::move(file)), jar_(soup_cookie_jar_new()) {
  // Whatever policy libsoup's default becomes: the requests here are all
  // the page's own, none is a "third party".
  soup_cookie_jar_set_accept_policy(jar_.get(), SOUP_COOKIE_JAR_ACCEPT_ALWAYS);
  load();
  g_signal_connect(jar_.get(), "changed",
                   G_CALLBACK(+[](SoupCookieJar*, SoupCookie*, SoupCookie*, gpointer self) {
                     static_cast<CookieJar*>(self)->changed_ = true;
                   }),
                   this);
  saver_ = std::thread([this] { saver_loop(); });
}

CookieJar::~CookieJar() {
  {
    std::lock_guard lock(saver_mutex_);
    stopping_ = true;
  }
  saver_wake_.notify_all();
  if (saver_.joinable()) saver_.join();
  g_signal_handlers_disconnect_by_data(jar_.get(), this);
}

std::filesystem::path CookieJar::default_file(std::string_view identifier) {
  // Never a folder relative to wherever the program was started; with no
  // home at all, one only root could write.
  return std::filesystem::path(user_cache_home().value_or("/.cache")) / std::string(identifier) /
         ".cookies";
}

void CookieJar::load() {
  std::error_code ec;
  std::filesystem::create_directories(file_.parent_path(), ec);
  if (!ec) std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ec);
  std::ifstream in(file_);
  if (!in) return;
  const std::int64_t now = g_get_real_time() / G_USEC_PER_SEC;
  std::string text;
  while (std::getline(in, text)) {
    auto line = parse_cookie_line(text);
    if (!line || (line->expires != 0 && line->expires <= now)) continue;
    soup_cookie_jar_add_cookie(jar_.get(), soup_cookie_from(*line));  // the jar takes it
  }
}

std::string CookieJar::file_text() const {
  std::string text(kCookieFileHeader);
  GSList* cookies = soup_cookie_jar_all_cookies(jar_.get());
  for (GSList* item = cookies; item; item = item->next) {
    text += format_cookie_line(cookie_line_from(static_cast<SoupCookie*>(item->data)));
    text += '\n';
  }
  g_slist_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
  return text;
}

// Written whole, so a crash never leaves half a file.
void CookieJar::write(const std::string& text) {
  // Cookies are secrets: the file is the player's alone.
  if (!make_directories(file_.parent_path().string())) return;
  (void)write_file_atomically(file_.string(), text, 0600);
}

void CookieJar::save_if_changed() {
  if (!changed_) return;
  changed_ = false;
  {
    std::lock_guard lock(saver_mutex_);
    pending_ = file_text();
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
  write(file_text());
}

void CookieJar::saver_loop() {
  std::unique_lock lock(saver_mutex_);
  for (;;) {
    saver_wake_.wait(lock, [this] { return pending_ || stopping_; });
    if (stopping_) return;
    std::string text = std::move(*pending_);
    pending_.reset();
    lock.unlock();
    write(text);
    lock.lock();
  }
}

}  // namespace nb::http
