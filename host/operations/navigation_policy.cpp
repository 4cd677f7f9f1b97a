#include "host/operations/navigation_policy.h"

#include "host/operations/permission_set.h"

namespace nb {

NavigationVerdict decide_navigation(std::string_view url, bool new_window, std::string_view app_origin) {
  if (!new_window) return is_page_of_origin(url, app_origin) ? NavigationVerdict::Load : NavigationVerdict::Refuse;
  // WebKit hands the address over parsed, so the scheme is already lower case.
  if (url.starts_with("https://") || url.starts_with("http://")) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Refuse;
}

}  // namespace nb
