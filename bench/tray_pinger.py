"""The benchmarks' probe of the main thread: the tray answers on it, so the longest wait for an
answer of the tray icon is the main thread's longest stall."""

import os
import threading
import time

import dbus

from smoke_support import main_tray_item


class Pinger(threading.Thread):
    """Asks the program's tray icon for its Id, one question after the other, on a connection
    of its own, and keeps when each question was asked and how long its answer took."""

    def __init__(self):
        super().__init__(daemon=True)
        self.asked = []  # (monotonic time asked, seconds to the answer)
        self.found_at = None
        self.found = threading.Event()
        self.done = threading.Event()
        self.lock = threading.Lock()

    def run(self):
        bus = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
        item = None
        while item is None and not self.done.is_set():
            item = main_tray_item(bus)
            if item is None:
                time.sleep(0.01)
        if item is None:
            return
        self.found_at = time.monotonic()
        self.found.set()
        while not self.done.is_set():
            t = time.monotonic()
            try:
                item.Get("org.kde.StatusNotifierItem", "Id",
                         dbus_interface="org.freedesktop.DBus.Properties", timeout=600)
            except dbus.DBusException:
                break
            with self.lock:
                self.asked.append((t, time.monotonic() - t))

    def longest(self):
        return self.longest_between(float("-inf"), float("inf"))

    def count(self):
        with self.lock:
            return len(self.asked)

    def longest_between(self, begin, end):
        with self.lock:
            waits = [d for t, d in self.asked if begin <= t <= end]
        return max(waits, default=0.0)
