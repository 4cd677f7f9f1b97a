// The bridge in a real WebKit web view: calls and answers, the key only for
// our own page, channels, the Notification global, drag regions and the link
// rule, driven by page scripts and by real X input. Run inside
// tests/support/desktop-session.sh --wm --home.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <glib/gstdio.h>

#include "host/operations/tests/web_view_harness.h"

namespace nb::test {
namespace {

// The view without the navigation policy, shared between tests; main() points it at an object that
// outlives the run. Its call counts and act flag carry over from one test to the next, so a test
// compares counts before and after, clears them, or relies on no earlier test having made that
// call.
WebViewHarness* harness = nullptr;
std::string opened_log;  // where the stand-in browser writes the URLs it is given

constexpr const char* kOurPage = "nebulark://localhost/index.html";

// Page helper: a raw call with a chosen key.
constexpr const char* kCallHelper = R"(
  const b = window.__NEBULARK__;
  const post = (cmd, args, key) => window.webkit.messageHandlers.nebulark.postMessage(
      JSON.stringify(key === undefined ? {cmd, args} : {cmd, args, key}));
  // Answers come back as JSON text.
  const call = async (cmd, args = {}) => JSON.parse(await post(cmd, args, b.key));
)";

// Reads the whole log afresh on each call. Before the first address is opened the file does not
// exist, and the result is then an empty string.
std::string read_opened() {
  std::ifstream in(opened_log);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The browser runs as a separate process, so its line turns up some time after the click or call.
// Matching the newline too keeps an address from being found as the mere beginning of a longer
// one.
bool opened(const std::string& url) {
  return harness->wait_until([&] { return read_opened().find(url + "\n") != std::string::npos; });
}

// A call with a wrong or missing key gets no answer at all, neither ok nor err, so the script
// cannot await the three bad calls. It counts whether their promises settle instead.
TEST(PageBridge, AnswersOurPageAndDropsCallsWithoutTheKey) {
  harness->load(kOurPage, "<!doctype html><body>bridge</body>");
  json out = harness->run(std::string(kCallHelper) + R"(
    const out = {};
    out.label = b.label;
    out.keyHidden = !Object.keys(b).includes("key") && !JSON.stringify(b).includes(b.key);
    out.keyLength = b.key.length;
    out.size = await call("set_window_size", {label: "main", value: {Logical: {width: 400, height: 150}}});
    out.acl = await call("close_window", {label: "main"});
    out.unknown = await call("frobnicate");
    out.missing = await call("set_always_on_top", {label: "main"});
    let settled = 0;
    post("hide_window", {label: "main"}, b.key.replace(/./, "x")).finally(() => settled++);
    post("hide_window", {label: "main"}).finally(() => settled++);
    window.webkit.messageHandlers.nebulark.postMessage(42).finally(() => settled++);
    // Calls are handled in order: once this one is answered the three above
    // have been handled too.
    out.after = await call("show_window", {label: "main"});
    await new Promise((r) => setTimeout(r, 100));
    out.settled = settled;
    return out;
  )");
  EXPECT_EQ(out["label"], "main");
  EXPECT_EQ(out["keyHidden"], true);
  EXPECT_EQ(out["keyLength"], 64);
  EXPECT_EQ(out["size"], (json{{"ok", nullptr}}));
  EXPECT_EQ(out["acl"], (json{{"err", "Command close_window not allowed by ACL"}}));
  EXPECT_EQ(out["unknown"], (json{{"err", "Command frobnicate not allowed by ACL"}}));
  // This operation is permitted, so the call passes the permission check and fails on its
  // arguments: label is given, value is not.
  EXPECT_EQ(out["missing"],
            (json{{"err", "invalid args `value` for command `set_always_on_top`: command "
                          "set_always_on_top missing required key value"}}));
  EXPECT_EQ(out["after"], (json{{"ok", nullptr}}));
  // finally() would count a rejection as well as an answer, so zero means the promises are still
  // pending.
  EXPECT_EQ(out["settled"], 0);
  EXPECT_EQ(harness->gtk_window->calls["hide"], 0);
  // The window manager applies the new size later, hence the wait. The harness pins the width to
  // 400, so only the height changes here.
  EXPECT_TRUE(harness->wait_until([] {
    int w = 0, h = 0;
    gtk_window_get_size(harness->window(), &w, &h);
    return w == 400 && h == 150;
  }));
}

TEST(PageBridge, ChannelMessagesAndAnswersFromAnotherThreadArriveInOrder) {
  // harness_operations() lists count_up, but no group permits it until this entry is added.
  harness->permissions.groups.push_back({"test", {PermissionEntry{"count_up"}}});
  harness->table.add("count_up", [](const json& args, const CallContext& context, Reply reply) {
    // The channel is opened while the handler still has its context. The thread gets its own
    // copies of channel and reply because the handler may return before the thread is done.
    Channel channel = context.open_channel(args.at("onEvent"));
    std::thread([channel, reply]() mutable {
      for (int i = 1; i <= 20; ++i) channel.send(json{{"n", i}});
      reply.ok("done");
    }).detach();
  });
  harness->load(kOurPage, "<!doctype html><body>channels</body>");
  // Replacing deliver puts the test where messages enter the page. Channel id and number are
  // packed into one value, so message 3 on channel 5 is recorded as 5003, and a wrong channel or
  // order shows in the comparison. The 50 ms pause leaves room for messages that arrive after the
  // answer.
  json out = harness->run(std::string(kCallHelper) + R"(
    const got = [];
    b.deliver = (id, m) => got.push(id * 1000 + m.n);
    const answer = await call("count_up", {onEvent: {__channel: 5}});
    await new Promise((r) => setTimeout(r, 50));
    return {answer, got};
  )");
  EXPECT_EQ(out["answer"], (json{{"ok", "done"}}));
  json expected = json::array();
  for (int i = 1; i <= 20; ++i) expected.push_back(5000 + i);
  EXPECT_EQ(out["got"], expected);
}

// Two separate barriers are tried: a call without the key stays unanswered, and one with the right
// key is answered but refused, because the page's address is outside the scope of the permission
// entries.
TEST(PageBridge, AnotherOriginGetsNoKeyAndNoServiceOperations) {
  harness->load("other://site/index.html", "<!doctype html><body>elsewhere</body>");
  // Even a foreign page that learnt the key is refused every service operation.
  json out = harness->run("const theKey = " + json(harness->key()).dump() + ";" + R"(
    const post = (m) => window.webkit.messageHandlers.nebulark.postMessage(JSON.stringify(m));
    let settled = false;
    post({cmd: "hide_window", args: {label: "main"}}).finally(() => settled = true);
    const refused = JSON.parse(await post({cmd: "hide_window", args: {label: "main"}, key: theKey}));
    await new Promise((r) => setTimeout(r, 100));
    return {global: typeof window.__NEBULARK__, refused, settled};
  )");
  EXPECT_EQ(out["global"], "undefined");
  EXPECT_EQ(out["refused"], (json{{"err", "Command hide_window not allowed by ACL"}}));
  EXPECT_EQ(out["settled"], false);
  EXPECT_EQ(harness->gtk_window->calls["hide"], 0);
}

TEST(PageBridge, NotificationGlobalIsOursBeforeThePageRuns) {
  harness->shown_notifications.clear();
  // The script in the head runs before the body exists. A class turns into text beginning with
  // "class", whereas a browser's built-in constructor reads as a native function, so the prefix
  // tells which Notification the page found.
  harness->load(kOurPage, R"(<!doctype html><head><script>
      window.seenAtStart = String(Notification).startsWith("class");
    </script></head><body>notify</body>)");
  ASSERT_TRUE(harness->wait_until(
      [] { return harness->run("return Notification.permission;") == "granted"; }));
  json out = harness->run(R"(
    const out = {seenAtStart: window.seenAtStart};
    try { Notification.permission = "denied"; out.assign = "no error"; } catch (e) { out.assign = e.message; }
    const options = {body: "At Vega"};
    new Notification("Docked", options);
    new Notification("Gold received");
    out.frozen = Object.isFrozen(options);
    out.request = await Notification.requestPermission();
    out.after = Notification.permission;
    return out;
  )");
  EXPECT_EQ(out["seenAtStart"], true);
  EXPECT_EQ(out["assign"], "Readonly property");
  EXPECT_EQ(out["frozen"], true);
  // The harness answers the request with "prompt". The page gets that word back unchanged, while
  // the permission property then reads "default" instead of the earlier "granted".
  EXPECT_EQ(out["request"], "prompt");
  EXPECT_EQ(out["after"], "default");
  // A constructor cannot wait for the operation to be answered, so the two calls are awaited here.
  // Without options only the title is sent; no empty body is added.
  EXPECT_TRUE(harness->wait_until([] { return harness->shown_notifications.size() == 2; }));
  EXPECT_EQ(harness->shown_notifications[0], (json{{"title", "Docked"}, {"body", "At Vega"}}));
  EXPECT_EQ(harness->shown_notifications[1], (json{{"title", "Gold received"}}));
}

// The values of the attribute differ in reach: "deep" covers descendants, "true" covers just the
// element itself, "false" switches an inner part off, and an empty value marks the button as a
// region.
constexpr const char* kDragPage = R"(<!doctype html><style>
  body { margin: 0; font: 14px sans-serif; user-select: auto; }
  #deep > *, #plain, span { display: block; height: 18px; }
</style><body>
<div id="region" data-nb-drag-region="true" style="height: 40px; background: #345">
  <span id="region-child" style="width: 60px">child</span></div>
<div id="deep" data-nb-drag-region="deep">
  <span id="deep-child">text</span>
  <button id="deep-button" onclick="window.buttonClicks = (window.buttonClicks || 0) + 1">b</button>
  <div data-nb-drag-region="false"><span id="deep-false-inner">no</span></div>
  <div id="deep-role" role="menuitem">r</div>
  <div id="deep-tab0" tabindex="0">t</div>
  <div id="deep-tab-1" tabindex="-1">t</div>
  <div id="deep-edit" contenteditable>e</div>
  <a id="deep-link" href="#x">l</a>
  <label id="deep-label">l</label>
  <button id="marked-button" data-nb-drag-region="">m</button>
</div>
<div id="plain">plain</div>
</body>)";

// The search goes from the pressed element upwards and stops at the first one that settles the
// matter. deep-child says nothing itself, so its deep ancestor makes it drag; deep-button stops
// the search as a control; marked-button is a control too, but its own attribute wins; tabindex 0
// stops a drag and tabindex -1 does not.
TEST(DragRegion, DecidesByTheFirstElementThatDecides) {
  harness->load(kOurPage, kDragPage);
  // With act off the window operations are counted without being carried out, so no window manager
  // move takes over the pointer between cases.
  harness->gtk_window->act = false;
  struct Case {
    const char* id;
    bool drags;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"region", true},         {"region-child", false}, {"deep", true},
           {"deep-child", true},     {"deep-button", false},  {"deep-false-inner", false},
           {"deep-role", false},     {"deep-tab0", false},    {"deep-tab-1", true},
           {"deep-edit", false},     {"deep-link", false},    {"deep-label", false},
           {"marked-button", true},  {"plain", false},
       }) {
    int before = harness->gtk_window->calls["drag"];
    // The press at x 5 is followed by a move to x 9 with the button still held, since a press and
    // release alone do not start a drag. The listener sits on the pressed element itself to learn
    // whether the press gets that far.
    json out = harness->run("const id = \"" + std::string(c.id) + "\";" + kCallHelper + R"(
      let reached = false;
      const el = document.getElementById(id);
      el.addEventListener("mousedown", () => reached = true, {once: true});
      const ev = new MouseEvent("mousedown", {bubbles: true, cancelable: true, button: 0, detail: 1, screenX: 5, screenY: 5});
      el.dispatchEvent(ev);
      el.dispatchEvent(new MouseEvent("mousemove", {bubbles: true, buttons: 1, screenX: 9, screenY: 5}));
      el.dispatchEvent(new MouseEvent("mouseup", {bubbles: true, button: 0, detail: 1, screenX: 9, screenY: 5}));
      await call("window_title");  // answered after the drag call, if any
      return {prevented: ev.defaultPrevented, reached};
    )");
    EXPECT_EQ(harness->gtk_window->calls["drag"] - before, c.drags ? 1 : 0) << c.id;
    EXPECT_EQ(out["prevented"], c.drags) << c.id;
    // A press that belongs to a drag region is taken before the page's own listener sees it.
    EXPECT_EQ(out["reached"], !c.drags) << c.id;
  }
}

TEST(DragRegion, DoubleClickTogglesAtAStillSecondRelease) {
  harness->load(kOurPage, kDragPage);
  harness->gtk_window->act = false;
  struct Case {
    const char* what;
    int button;
    int release_dx;
    int drags, toggles;
  };
  // The toggle waits for the second release and depends on it landing where the second press was:
  // 10 and 10 toggles, 10 and 13 does not. No mousemove is sent, so drags stays 0 in all three
  // cases.
  for (const Case& c : std::initializer_list<Case>{
           {"still double click", 0, 0, 0, 1},
           {"pointer moved before the second release", 0, 3, 0, 0},
           {"secondary button", 2, 0, 0, 0},
       }) {
    auto calls = harness->gtk_window->calls;
    harness->run("const button = " + std::to_string(c.button) +
                 ", dx = " + std::to_string(c.release_dx) + ";" + kCallHelper + R"(
      const el = document.getElementById("region");
      const fire = (type, detail, x) => el.dispatchEvent(new MouseEvent(type,
          {bubbles: true, cancelable: true, button, detail, screenX: x, screenY: 10}));
      fire("mousedown", 1, 10); fire("mouseup", 1, 10);
      fire("mousedown", 2, 10); fire("mouseup", 2, 10 + dx);
      await call("window_title");
    )");
    EXPECT_EQ(harness->gtk_window->calls["drag"] - calls["drag"], c.drags) << c.what;
    EXPECT_EQ(harness->gtk_window->calls["toggle_maximize"] - calls["toggle_maximize"], c.toggles)
        << c.what;
  }
}

TEST(DragRegion, RealPointerMovesAndMaximizesTheWindow) {
  harness->load(kOurPage, kDragPage);
  // The tests with synthetic events leave act off on the shared harness; here the window really
  // has to move and grow. Clearing the counts allows absolute numbers further down.
  harness->gtk_window->act = true;
  harness->gtk_window->calls.clear();
  GtkWindow* window = harness->window();
  gtk_window_present(window);
  harness->pump(300);
  auto position = [&] {
    int x = 0, y = 0;
    gdk_window_get_root_origin(gtk_widget_get_window(GTK_WIDGET(window)), &x, &y);
    return Point{x, y};
  };
  auto size = [&] {
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    return Size{w, h};
  };

  // A click on a button inside a deep region is the button's.
  Point button = harness->screen_point("#deep-button");
  harness->xdotool({"mousemove", std::to_string(button.x), std::to_string(button.y), "click", "1"});
  // The counter proves that the click reached the button, so the zero drags below cannot come from
  // a click that missed.
  EXPECT_TRUE(harness->wait_until([] { return harness->run("return window.buttonClicks || 0;") == 1; }));
  EXPECT_EQ(harness->gtk_window->calls["drag"], 0);

  // Press, move, release: the window follows the pointer.
  const Point start = position();
  Point region = harness->screen_point("#region");
  harness->xdotool({"mousemove", std::to_string(region.x), std::to_string(region.y), "mousedown", "1"});
  // xdotool() blocks the main loop while it runs, so the press and the moves are handled only
  // during these pauses.
  harness->pump(400);
  for (int step = 1; step <= 4; ++step) {
    harness->xdotool({"mousemove", std::to_string(region.x + 20 * step), std::to_string(region.y + 15 * step)});
    harness->pump(80);
  }
  harness->xdotool({"mouseup", "1"});
  // The pointer travels 80 by 60 in four steps, but 60 by 45, three steps' worth, is enough: the
  // window follows only once the move has started.
  EXPECT_TRUE(harness->wait_until([&] { return position().x - start.x >= 60 && position().y - start.y >= 45; }))
      << "moved from " << start.x << "," << start.y << " to " << position().x << "," << position().y;
  EXPECT_EQ(harness->gtk_window->calls["drag"], 1);
  harness->pump(300);

  // A double click maximizes within the width limit; another restores.
  const Size before = size();
  // The window has moved, so the earlier screen point no longer lies on the region.
  region = harness->screen_point("#region");
  harness->xdotool({"mousemove", std::to_string(region.x), std::to_string(region.y)});
  harness->pump(200);
  harness->xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  // The maximized state and the new size can arrive separately, so both are awaited. The harness's
  // geometry hints cap the width at 400, hence growth is measured in height.
  EXPECT_TRUE(harness->wait_until([&] { return gtk_window_is_maximized(window) && size().height > before.height; }))
      << "toggles: " << harness->gtk_window->calls["toggle_maximize"];
  EXPECT_EQ(size().width, 400);
  harness->pump(500);
  region = harness->screen_point("#region");
  harness->xdotool({"mousemove", std::to_string(region.x), std::to_string(region.y)});
  harness->pump(200);
  harness->xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_TRUE(harness->wait_until([&] { return !gtk_window_is_maximized(window); }));
  EXPECT_TRUE(harness->wait_until([&] { return size().height == before.height; }));
  EXPECT_EQ(harness->gtk_window->calls["toggle_maximize"], 2);
  EXPECT_EQ(harness->gtk_window->calls["drag"], 1);  // still double clicks never start a move
}

// The onclick flag on the cancelled link records that the click arrived, which its lack of effect
// could not show. The custom link wraps a span, so the clicked element lies inside the link and is
// not the link itself.
constexpr const char* kLinkPage = R"(<!doctype html><style>a { display: block; height: 30px; }</style><body>
<a id="blank" href="https://nebulark.example/blank" target="_blank">blank</a>
<a id="same" href="https://nebulark.example/same">same</a>
<a id="cancelled" href="https://nebulark.example/cancelled" target="_blank"
   onclick="event.preventDefault(); window.cancelled = true">cancelled</a>
<a id="custom" href="nebulark://localhost/other" target="_blank"><span id="custom-inner">custom</span></a>
</body>)";

TEST(LinkRule, NewWindowLinksOpenInTheDefaultBrowser) {
  harness->load(kOurPage, kLinkPage);
  // Builds one xdotool command, for example mousemove X Y keydown ctrl click 1 keyup ctrl. The
  // modifier is released in the same run, so it does not stay pressed for a later click.
  auto click = [](const char* selector, std::vector<std::string> keys = {}) {
    Point p = harness->screen_point(selector);
    std::vector<std::string> args = {"mousemove", std::to_string(p.x), std::to_string(p.y)};
    for (const auto& k : keys) args.insert(args.end(), {"keydown", k});
    args.insert(args.end(), {"click", "1"});
    for (const auto& k : keys) args.insert(args.end(), {"keyup", k});
    harness->xdotool(args);
  };
  click("#blank");
  EXPECT_TRUE(opened("https://nebulark.example/blank"));
  // This link has no target; it is the held ctrl key that asks for a new window.
  click("#same", {"ctrl"});
  EXPECT_TRUE(opened("https://nebulark.example/same"));
  click("#cancelled");
  EXPECT_TRUE(harness->wait_until([] { return harness->run("return window.cancelled === true;") == true; }));
  click("#custom-inner", {"shift"});
  // Nothing should happen after this click, so there is no event to wait for; a fixed pause gives
  // an unwanted browser start time to reach the log.
  harness->pump(500);
  EXPECT_EQ(read_opened().find("cancelled"), std::string::npos);
  EXPECT_EQ(read_opened().find("nebulark://"), std::string::npos);
  EXPECT_EQ(harness->run("return location.href;"), kOurPage);
}

TEST(OpenUrl, OpensWebAddressesAndRefusesFilesAndOtherSchemes) {
  harness->load(kOurPage, "<!doctype html><body>open</body>");
  // The opener's allow-list has web, mail and telephone patterns but none for file or nebulark, so
  // even the address of our own page is refused.
  json out = harness->run(std::string(kCallHelper) + R"(
    return {
      file: await call("open_url", {url: "file:///etc/passwd"}),
      custom: await call("open_url", {url: "nebulark://localhost/index.html"}),
      web: await call("open_url", {url: "https://nebulark.example/direct"}),
    };
  )");
  EXPECT_EQ(out["file"], (json{{"err", "Not allowed to open url file:///etc/passwd"}}));
  EXPECT_EQ(out["custom"], (json{{"err", "Not allowed to open url nebulark://localhost/index.html"}}));
  EXPECT_EQ(out["web"], (json{{"ok", nullptr}}));
  EXPECT_TRUE(opened("https://nebulark.example/direct"));
}

// The program's policy on a web view of its own: only our page is ever shown.
class HeldToOurPage : public ::testing::Test {
 protected:
  // A bridge call still answers: the page is ours and working.
  bool bridge_works(WebViewHarness& view) {
    // An ok needs the bridge object with its key and a page address that the permission set
    // accepts, so this fails if the view has ended up elsewhere.
    json out = view.run(std::string(kCallHelper) + "return await call(\"show_window\", {label: \"main\"});");
    return out == json{{"ok", nullptr}};
  }
  // served holds the requests that reached the harness's own schemes since the view was made, so a
  // foreign page is caught even if it was asked for and never shown. http and data addresses do
  // not pass through there; the address and text checks cover those.
  static bool served_foreign(const WebViewHarness& view) {
    for (const auto& url : view.served)
      if (!url.starts_with("nebulark://")) return true;
    return false;
  }
};

TEST_F(HeldToOurPage, NavigationsAwayFromOurPageAreRefused) {
  WebViewHarness view(true);
  struct Case {
    const char* what;
    const char* script;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"script sets the address", R"(location.href = "other://site/fake-login";)"},
           {"script to a loopback server", R"(location.assign("http://127.0.0.1:9/");)"},
           {"a data document", R"(location.href = "data:text/html,<p>sign in</p>";)"},
           {"a form posted away", R"(
              const f = document.createElement("form");
              f.action = "other://site/collect"; f.method = "post";
              document.body.append(f); f.submit();)"},
           {"a plain link followed", R"(
              const a = document.createElement("a");
              a.href = "other://site/plain"; document.body.append(a); a.click();)"},
           {"a refresh", R"(
              const m = document.createElement("meta");
              m.httpEquiv = "refresh"; m.content = "0;url=other://site/refresh";
              document.head.append(m);)"},
       }) {
    SCOPED_TRACE(c.what);
    view.load(kOurPage, "<!doctype html><head></head><body>ours</body>");
    // The timer lets run() get its answer first; a navigation started inside the script could end
    // the page before the function returns.
    view.run(std::string("setTimeout(() => {") + c.script + "}, 0);");
    view.pump(500);
    EXPECT_EQ(webkit_web_view_get_uri(view.view()), std::string(kOurPage));
    // The elements that the cases add hold no text, so "ours" stays the whole text unless the page
    // was replaced.
    EXPECT_EQ(view.run("return document.body.textContent;"), "ours");
    EXPECT_TRUE(bridge_works(view));
  }
  EXPECT_FALSE(served_foreign(view));

  // Our own pages still load.
  view.pages_for_test("nebulark://localhost/second.html", "<!doctype html><body>second</body>");
  view.run(R"(setTimeout(() => { location.href = "nebulark://localhost/second.html"; }, 0);)");
  EXPECT_TRUE(view.wait_until([&] {
    return std::string(webkit_web_view_get_uri(view.view())) == "nebulark://localhost/second.html";
  }));
}

TEST_F(HeldToOurPage, OnlyOurOwnFramesLoad) {
  WebViewHarness view(true);
  // Registered before the load because the frame asks for it while the page is loading.
  view.pages_for_test("nebulark://localhost/frame.html", "<!doctype html><body>our frame</body>");
  view.load(kOurPage, R"(<!doctype html><body>
    <iframe id="foreign" src="other://site/frame.html"></iframe>
    <iframe id="data" src="data:text/html,<p>foreign</p>"></iframe>
    <iframe id="ours" src="nebulark://localhost/frame.html"></iframe>
    <iframe id="later"></iframe></body>)");
  view.run(R"(document.getElementById("later").src = "other://site/later.html";)");
  view.pump(500);
  // contentDocument is null for a document of another origin, and a data document counts as one.
  // blank() is thus false both for a foreign frame that loaded and for one with text in it.
  json out = view.run(R"(
    // A frame that was never navigated keeps its empty document of our origin.
    const blank = (id) => {
      const d = document.getElementById(id).contentDocument;
      return d !== null && d.body !== null && d.body.textContent === "";
    };
    return {
      foreign: blank("foreign"), data: blank("data"), later: blank("later"),
      ours: document.getElementById("ours").contentDocument.body.textContent,
    };
  )");
  EXPECT_EQ(out, (json{{"foreign", true}, {"data", true}, {"later", true}, {"ours", "our frame"}}));
  EXPECT_FALSE(served_foreign(view));
  EXPECT_TRUE(bridge_works(view));
}

TEST_F(HeldToOurPage, NewWindowsNeverMakeAWebViewAndWebAddressesGoToTheBrowser) {
  WebViewHarness view(true);
  view.load(kOurPage, R"(<!doctype html><body>
    <a id="blank" href="other://site/blank" target="_blank">blank</a></body>)");
  // window.open returns null when no window is made. The comma expression gives the link an
  // explicit null, as click() returns undefined and the field would drop out of the JSON.
  json out = view.run(R"(
    return {
      web: window.open("https://nebulark.example/from-open"),
      other: window.open("other://site/new"),
      file: window.open("file:///etc/passwd"),
      link: (document.getElementById("blank").click(), null),
    };
  )");
  EXPECT_EQ(out, (json{{"web", nullptr}, {"other", nullptr}, {"file", nullptr}, {"link", nullptr}}));
  // The web address is waited for first; the further pause then gives the others time to appear in
  // the log too.
  EXPECT_TRUE(opened("https://nebulark.example/from-open"));
  view.pump(300);
  EXPECT_EQ(read_opened().find("passwd"), std::string::npos);
  EXPECT_EQ(read_opened().find("other:"), std::string::npos);
  EXPECT_EQ(view.run("return window.length;"), 0);  // nor a frame in their place
  EXPECT_FALSE(served_foreign(view));
  EXPECT_EQ(webkit_web_view_get_uri(view.view()), std::string(kOurPage));
}

// info is the number from the source's target table: 0 for the URI list, 1 for plain text. The URI
// list must end with a null pointer, and -1 lets GTK measure the text itself.
void give_dragged_link(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint info, guint, gpointer) {
  gchar* uris[] = {const_cast<gchar*>("other://site/dropped"), nullptr};
  if (info == 0) gtk_selection_data_set_uris(data, uris);
  else gtk_selection_data_set_text(data, uris[0], -1);
}

// Drags a link from a source window beside `view` onto its page with the
// real pointer; returns how many drag events the page saw.
int drag_link_onto(WebViewHarness& view) {
  // Cancelling dragenter and dragover is what marks the page as accepting the drag; without it no
  // drop event would follow.
  view.load(kOurPage, R"(<!doctype html><body style="margin: 0; height: 200px">ours<script>
    window.dragSeen = 0;
    for (const type of ["dragenter", "dragover", "drop"])
      document.addEventListener(type, (e) => { window.dragSeen++; e.preventDefault(); }, true);
  </script></body>)");
  GtkWidget* source = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* handle = gtk_event_box_new();
  gtk_widget_set_size_request(handle, 120, 60);
  gtk_container_add(GTK_CONTAINER(source), handle);
  GtkTargetEntry targets[] = {{const_cast<gchar*>("text/uri-list"), 0, 0},
                              {const_cast<gchar*>("text/plain"), 0, 1}};
  gtk_drag_source_set(handle, GDK_BUTTON1_MASK, targets, 2, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));
  g_signal_connect(handle, "drag-data-get", G_CALLBACK(&give_dragged_link), nullptr);
  // The view's window is asked to sit at 100, 100 and is 400 wide, so it ends near x 500, clear of
  // the source. The window manager has the last word on placement, so the true origin is read
  // below.
  gtk_window_move(GTK_WINDOW(source), 650, 120);
  gtk_widget_show_all(source);
  gtk_window_present(view.window());
  view.pump(500);
  int sx = 0, sy = 0;
  gdk_window_get_origin(gtk_widget_get_window(handle), &sx, &sy);
  sx += 60;
  sy += 30;
  const Point to = view.screen_point("body");
  view.xdotool({"mousemove", std::to_string(sx), std::to_string(sy), "mousedown", "1"});
  view.pump(200);
  // Multiplying before dividing makes step 8 land exactly on the target. With sx 710 and to.x 300,
  // step 1 goes to 710 - 410 / 8, which is 659.
  for (int step = 1; step <= 8; ++step) {
    view.xdotool({"mousemove", std::to_string(sx + (to.x - sx) * step / 8), std::to_string(sy + (to.y - sy) * step / 8)});
    view.pump(100);
  }
  view.pump(300);
  view.xdotool({"mouseup", "1"});
  // The drop and its data transfer run through the main loop, and the source window has to exist
  // until they are over.
  view.pump(1000);
  gtk_widget_destroy(source);
  // The fallback covers a page that the drop replaced, where dragSeen is undefined.
  return view.run("return window.dragSeen || 0;").get<int>();
}

TEST_F(HeldToOurPage, ADroppedLinkDoesNothing) {
  // Without the policy the same drag reaches the page (so the drag itself works).
  EXPECT_GT(drag_link_onto(*harness), 0);

  WebViewHarness view(true);
  EXPECT_EQ(drag_link_onto(view), 0);
  EXPECT_EQ(webkit_web_view_get_uri(view.view()), std::string(kOurPage));
  EXPECT_FALSE(served_foreign(view));
  EXPECT_TRUE(bridge_works(view));
}

// A stand-in browser, registered as the desktop's handler for web, mail and
// telephone addresses in this session's fresh XDG folders.
void install_stand_in_browser() {
  const char* data_home = g_getenv("XDG_DATA_HOME");
  const char* config_home = g_getenv("XDG_CONFIG_HOME");
  if (!data_home || !config_home) throw std::runtime_error("run inside desktop-session.sh --home");
  std::string apps = std::string(data_home) + "/applications";
  g_mkdir_with_parents(apps.c_str(), 0700);
  opened_log = std::string(data_home) + "/opened.txt";
  std::string script = std::string(data_home) + "/stand-in-browser";
  // The temporary stream closes at the end of the statement, so the file is complete before it
  // gets its execute permission. The script writes its first argument and a newline, the form that
  // opened() looks for.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened_log << "'\n";
  g_chmod(script.c_str(), 0700);
  std::ofstream(apps + "/stand-in-browser.desktop")
      << "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" << script
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n";
  // The desktop entry merely offers the browser for these schemes; this list makes it the default
  // one.
  std::ofstream(std::string(config_home) + "/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=stand-in-browser.desktop\n"
         "x-scheme-handler/https=stand-in-browser.desktop\n"
         "x-scheme-handler/mailto=stand-in-browser.desktop\n";
}

}  // namespace
}  // namespace nb::test

// The order matters: the browser is registered before GTK starts and before a test needs a
// handler, and GTK is initialised before the harness creates its widgets. The harness is a local
// object, destroyed after the last test has finished.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  nb::test::install_stand_in_browser();
  gtk_init(&argc, &argv);
  nb::test::WebViewHarness harness;
  nb::test::harness = &harness;
  return RUN_ALL_TESTS();
}
