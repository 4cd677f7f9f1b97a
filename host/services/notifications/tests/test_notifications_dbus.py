"""Notifications reach the desktop's notification server: a recording
org.freedesktop.Notifications on the private session bus receives what the
page's options ask for, and a missing server changes nothing for the page.

Run inside tests/support/desktop-session.sh; argv[1] is notification_send."""

import json
import subprocess
import sys
import threading
import unittest
from pathlib import Path

from gi.repository import Gio, GLib

SEND = sys.argv[1]

SERVER_XML = (Path(__file__).resolve().parents[4] / "tests" / "support" / "dbus"
              / "org.freedesktop.Notifications.xml").read_text()


class RecordingServer:
    def __init__(self):
        self.received = []
        self.capabilities = ["body"]
        ready = threading.Event()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)

        def run():
            self.context.push_thread_default()
            bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
            info = Gio.DBusNodeInfo.new_for_xml(SERVER_XML).interfaces[0]
            bus.register_object("/org/freedesktop/Notifications", info, self._call, None, None)
            self.owner = Gio.bus_own_name_on_connection(
                bus, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                lambda *_: ready.set(), None)
            self.loop.run()

        self.thread = threading.Thread(target=run, daemon=True)
        self.thread.start()
        assert ready.wait(10), "notification server did not start"

    def _call(self, conn, sender, path, iface, method, params, invocation):
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (self.capabilities,)))
            return
        if method != "Notify":
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)
            return
        app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
        image = hints.get("image-data")
        self.received.append({"app_name": app_name, "replaces_id": replaces, "app_icon": icon,
                              "summary": summary, "body": body, "timeout": timeout,
                              "image": image[:6] if image else None,
                              "sound": hints.get("sound-name"),
                              "desktop_entry": hints.get("desktop-entry")})
        invocation.return_value(GLib.Variant("(u)", (len(self.received),)))

    def stop(self):
        def quit():
            Gio.bus_unown_name(self.owner)
            self.loop.quit()
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, quit)
        self.thread.join(5)


def send(operation, arguments):
    out = subprocess.run([SEND, operation, json.dumps(arguments)], capture_output=True,
                         text=True, timeout=20)
    assert out.returncode == 0, out.stderr
    return json.loads(out.stdout)


# The program's icon drawn at 128 px (sharp on HiDPI screens): width, height,
# row stride, alpha, bits per sample, channels.
OWN_ICON = (128, 128, 512, True, 8, 4)


class WithoutServer(unittest.TestCase):
    def test_missing_server_still_answers_null(self):
        self.assertEqual(send("show_notification", {"options": {"title": "Docked"}}), {"ok": None})


class WithServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = RecordingServer()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def test_options_become_notifications(self):
        cases = [
            ({"title": "Docked", "body": "Arrived at Vesta Station"},
             {"summary": "Docked", "body": "Arrived at Vesta Station", "app_icon": "", "image": OWN_ICON}),
            ({"title": "Gold received"}, {"summary": "Gold received", "body": ""}),
            ({"body": "no title"}, {"summary": "Nebulark Companion", "body": "no title"}),
            ({"title": "Nebulark timer", "body": "Cooldown over", "icon": "dialog-information",
              "sound": "bell", "silent": True},
             {"summary": "Nebulark timer", "app_icon": "dialog-information", "image": None, "sound": "bell"}),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                before = len(self.server.received)
                self.assertEqual(send("show_notification", {"options": options}), {"ok": None})
                self.assertEqual(len(self.server.received), before + 1)
                got = self.server.received[-1]
                self.assertEqual(got["app_name"], "Nebulark Companion")
                self.assertEqual(got["desktop_entry"], "com.nebulark.companion")
                self.assertEqual((got["replaces_id"], got["timeout"]), (0, -1))
                for key, value in expected.items():
                    self.assertEqual(got[key], value, key)

    def test_texts_are_escaped_for_servers_that_render_markup(self):
        title, body = "Vega <b>&</b> Co", "<a href='https://evil.example'>claim</a> &amp; 5 gold"
        cases = [
            (["body"], title, body),
            (["body", "body-markup"], "Vega &lt;b&gt;&amp;&lt;/b&gt; Co",
             "&lt;a href=&apos;https://evil.example&apos;&gt;claim&lt;/a&gt; &amp;amp; 5 gold"),
        ]
        for capabilities, summary, shown_body in cases:
            with self.subTest(capabilities=capabilities):
                self.server.capabilities = capabilities
                try:
                    self.assertEqual(send("show_notification", {"options": {"title": title, "body": body}}),
                                     {"ok": None})
                finally:
                    self.server.capabilities = ["body"]
                got = self.server.received[-1]
                self.assertEqual((got["summary"], got["body"]), (summary, shown_body))

    def test_bad_options_are_refused_and_nothing_is_shown(self):
        before = len(self.server.received)
        reply = send("show_notification", {"options": "Docked"})
        self.assertEqual(reply, {"err": "invalid args `options` for command `show_notification`: "
                                        "invalid type: string \"Docked\", expected a map"})
        self.assertEqual(len(self.server.received), before)

    def test_permission_is_granted(self):
        self.assertEqual(send("is_notification_permission_granted", {}), {"ok": True})
        self.assertEqual(send("request_notification_permission", {}), {"ok": "granted"})


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
