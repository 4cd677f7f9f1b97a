// A web view whose web process ends under it loads its page again.
#pragma once

#include <string>

#include <webkit2/webkit2.h>

namespace nb {

// When the engine reports that the view's web process has ended (a crash, or
// the engine ending it over its memory), `page_uri` is loaded again, which
// starts a new web process and the page afresh, as at start-up; without this
// the bar would stay blank until the player restarted the program. A page
// that keeps bringing its process down is restarted at most three times a
// minute. A process ended on purpose (the window closing) is left alone.
void restart_page_when_web_process_ends(WebKitWebView* view, std::string page_uri);

}  // namespace nb
