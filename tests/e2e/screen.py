"""What the screen shows, read from xwd's dumps of it (GuiSession.screen_dump), and the pointer
put on what it finds."""

import struct

from program import wait_for

# The notice's colours: its amber background and its dark button.
NOTICE_BACKGROUND = (252, 232, 178)
NOTICE_BUTTON = (122, 75, 0)


def xwd_pixels(xwd):
    """The pixel data of a dump, its width and height, bytes per pixel and bytes per line."""
    header = struct.unpack(">25I", xwd[:100])
    header_size, width, height = header[0], header[4], header[5]
    bits_per_pixel, bytes_per_line, ncolors = header[11], header[12], header[19]
    return xwd[header_size + 12 * ncolors:], width, height, bits_per_pixel // 8, bytes_per_line


def colour_box(xwd, colour, min_run=30, tolerance=6):
    """The box (left, top, right, bottom) around every horizontal run of at least min_run
    pixels of colour on the screen, or None."""
    data, width, height, step, bytes_per_line = xwd_pixels(xwd)
    xs, ys = [], []
    for y in range(0, height, 2):
        line = data[y * bytes_per_line:y * bytes_per_line + step * width]
        run = 0
        for x in range(width):
            b, g, r = line[x * step], line[x * step + 1], line[x * step + 2]
            if (abs(r - colour[0]) <= tolerance and abs(g - colour[1]) <= tolerance
                    and abs(b - colour[2]) <= tolerance):
                run += 1
                if run >= min_run:
                    xs += [x - run + 1, x]
                    ys.append(y)
            else:
                run = 0
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def dark_pixels(xwd, top=100):
    """How many near-black pixels (text, icons) the screen shows below its top rows."""
    data, width, height, step, bytes_per_line = xwd_pixels(xwd)
    count = 0
    for y in range(top, height, 4):
        line = data[y * bytes_per_line:y * bytes_per_line + step * width]
        count += sum(1 for x in range(0, width, 4) if max(line[x * step:x * step + 3]) < 110)
    return count


def notice_button(xwd):
    """The centre of the notice's button, when a notice with a button is on the screen."""
    notice = colour_box(xwd, NOTICE_BACKGROUND, min_run=200)
    button = colour_box(xwd, NOTICE_BUTTON)
    if not notice or not button:
        return None
    return (button[0] + button[2]) // 2, (button[1] + button[3]) // 2


def wait_for_notice_button(session, timeout=20):
    return wait_for(lambda: notice_button(session.screen_dump()), timeout,
                    message="the notice with its button")


def click(session, point):
    """Clicks there, then moves the pointer off the button (which a hover would colour)."""
    session.xdotool("mousemove", *point, "click", "1", "mousemove", point[0], point[1] + 300)
