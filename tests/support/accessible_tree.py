"""What assistive technology sees of a program's windows, through AT-SPI: the texts of its
widgets, whether they are showing, and where they are on the screen, so that a test can read a
label and press a button as a cashier would. Needs a session bus (tests/support/keyring-session)
and the program started with ACCESSIBILITY_ENV."""

from dataclasses import dataclass

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# Qt's widgets speak AT-SPI only when asked to or when a screen reader runs.
ACCESSIBILITY_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


@dataclass
class Widget:
    role: str
    name: str
    showing: bool
    # x, y, width, height on the screen.
    extents: tuple

    def centre(self):
        x, y, width, height = self.extents
        return x + width // 2, y + height // 2


def _application(pid):
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def _walk(accessible, found):
    # A page's own content is the engine's business: its tree is not walked.
    role = accessible.get_role_name()
    if role == "document web":
        return
    states = accessible.get_state_set()
    rect = accessible.get_extents(Atspi.CoordType.SCREEN)
    found.append(Widget(role, accessible.get_name() or "",
                        states.contains(Atspi.StateType.SHOWING),
                        (rect.x, rect.y, rect.width, rect.height)))
    for index in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(index)
        if child is not None:
            _walk(child, found)


def window_widgets(pid, title):
    """The widgets of the program's window whose title is title, or None while no such window
    is known to AT-SPI."""
    application = _application(pid)
    if application is None:
        return None
    for index in range(application.get_child_count()):
        window = application.get_child_at_index(index)
        if window is not None and window.get_name() == title:
            found = []
            _walk(window, found)
            return found
    return None


def showing(pid, title, role=None, name_prefix=""):
    """The showing widgets of that window with this role whose names start with name_prefix;
    None while the window is not known."""
    widgets = window_widgets(pid, title)
    if widgets is None:
        return None
    return [w for w in widgets if w.showing and (role is None or w.role == role)
            and w.name.startswith(name_prefix)]
