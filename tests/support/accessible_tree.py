"""What assistive technology sees of a program's windows, through AT-SPI: the texts of its
widgets, whether they are showing, and where they are on the screen, so that a test can read a
label and press a button as a cashier would; the page inside a browser view as the engine lays it
out for a screen reader; the program's alerts; and what a screen reader is told as it happens
(Announcements). Needs a session bus (tests/support/keyring-session) and the program started
with ACCESSIBILITY_ENV."""

import functools
import subprocess
from contextlib import contextmanager
from dataclasses import dataclass, field

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

# Qt's widgets speak AT-SPI only when asked to or when a screen reader runs.
ACCESSIBILITY_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
DOCUMENT = "document web"
ALERT = "alert"
BUTTON = "push button"


@dataclass
class Widget:
    role: str
    name: str
    showing: bool
    # x, y, width, height on the screen.
    extents: tuple
    # The widgets inside it (filled by alerts() only).
    children: list = field(default_factory=list, compare=False)
    accessible: object = field(default=None, repr=False, compare=False)

    def centre(self):
        x, y, width, height = self.extents
        return x + width // 2, y + height // 2

    def press(self):
        """Does the widget's first action (a button's press), as a screen reader's user would."""
        return self.accessible.do_action(0)


def _widget(accessible):
    states = accessible.get_state_set()
    rect = accessible.get_extents(Atspi.CoordType.SCREEN)
    return Widget(accessible.get_role_name(), accessible.get_name() or "",
                  states.contains(Atspi.StateType.SHOWING),
                  (rect.x, rect.y, rect.width, rect.height), accessible=accessible)


def _children(accessible):
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            yield child


def _application(pid):
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for application in _children(desktop):
        if application.get_process_id() == pid:
            return application
    return None


def _walk(accessible, found, into_documents=False):
    # A page's own content is the engine's business: its tree is walked only when asked for.
    found.append(_widget(accessible))
    if accessible.get_role_name() == DOCUMENT and not into_documents:
        return
    for child in _children(accessible):
        _walk(child, found, into_documents)



def _none_while_it_changes(read):
    """A reading of the program's tree gives None, as for a window not known yet, when the tree
    changed under it (an object went between its listing and its reading: a notice, a sign)."""
    @functools.wraps(read)
    def reading(*args, **kwargs):
        try:
            return read(*args, **kwargs)
        except GLib.Error:
            return None
    return reading


def _window(pid, title):
    application = _application(pid)
    if application is None:
        return None
    return next((w for w in _children(application) if w.get_name() == title), None)


@_none_while_it_changes
def windows(pid):
    """The program's windows as AT-SPI lists them (top-level: its windows, and notices that are
    windows of their own), or None while the program is not known to AT-SPI."""
    application = _application(pid)
    if application is None:
        return None
    return [_widget(w) for w in _children(application)]


@_none_while_it_changes
def program_widgets(pid):
    """The widgets of all the program's windows, each window first (a page's content left out),
    or None while the program is not known to AT-SPI."""
    application = _application(pid)
    if application is None:
        return None
    found = []
    for window in _children(application):
        _walk(window, found)
    return found


@_none_while_it_changes
def window_widgets(pid, title, into_documents=False):
    """The widgets of the program's window whose title is title, the window first, or None
    while no such window is known to AT-SPI; what is inside a page only if into_documents."""
    window = _window(pid, title)
    if window is None:
        return None
    found = []
    _walk(window, found, into_documents)
    return found


def showing(pid, title, role=None, name_prefix=""):
    """The showing widgets of that window with this role whose names start with name_prefix;
    None while the window is not known."""
    widgets = window_widgets(pid, title)
    if widgets is None:
        return None
    return [w for w in widgets if w.showing and (role is None or w.role == role)
            and w.name.startswith(name_prefix)]


@_none_while_it_changes
def document_widgets(pid, title):
    """The widgets of the page in that window's browser view, as the engine tells a screen
    reader, the document first; None while the window or its document is not known, [] while
    the document is still empty."""
    window = _window(pid, title)
    if window is None:
        return None
    documents = []
    _find(window, DOCUMENT, documents)
    if not documents:
        return None
    found = []
    _walk(documents[0], found, into_documents=True)
    return found if len(found) > 1 else []


def _find(accessible, role, found):
    if accessible.get_role_name() == role:
        found.append(accessible)
        return
    if accessible.get_role_name() == DOCUMENT:
        return
    for child in _children(accessible):
        _find(child, role, found)


@_none_while_it_changes
def alerts(pid):
    """Every alert of the program, in its windows and as windows of their own, each with the
    widgets inside it as children; None while the program is not known to AT-SPI."""
    application = _application(pid)
    if application is None:
        return None
    found = []
    _find(application, ALERT, found)
    result = []
    for accessible in found:
        alert = _widget(accessible)
        for child in _children(accessible):
            _walk(child, alert.children)
        result.append(alert)
    return result


@contextmanager
def desktop_accessibility(env):
    """The desktop's word that assistive technology runs (org.a11y.Status IsEnabled on the
    session's accessibility bus), as a screen reader gives it: programs started meanwhile turn
    their accessibility on without ACCESSIBILITY_ENV. env: the session's environment."""
    def say(enabled):
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                        "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                        "string:org.a11y.Status", "string:IsEnabled",
                        f"variant:boolean:{'true' if enabled else 'false'}"],
                       env=env, check=True, capture_output=True, timeout=10)

    say(True)
    try:
        yield
    finally:
        say(False)


class Announcements:
    """What a screen reader is told of the program's widgets coming up: every
    "object:state-changed:showing" event, in order, as (role, name) of the widget that came up,
    read when the event arrived. Start it before the program, so that the program knows from
    its start that someone listens."""

    EVENT = "object:state-changed:showing"

    def __init__(self, pid=None):
        self.pid = pid
        self.seen = []
        self._listener = Atspi.EventListener.new(self._heard)
        self._listener.register(self.EVENT)

    def _heard(self, event):
        if not event.detail1:
            return
        try:
            source = event.source
            if self.pid is not None and source.get_process_id() != self.pid:
                return
            self.seen.append((source.get_role_name(), source.get_name() or ""))
        except GLib.Error:
            # Gone before it could be read.
            pass

    def heard(self, role=None):
        """The names of what came up so far (with this role), in order."""
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)
        return [name for seen_role, name in self.seen if role is None or seen_role == role]

    def close(self):
        self._listener.deregister(self.EVENT)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
