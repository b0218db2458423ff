"""The pixels of windows on an X display, through libX11 alone (ctypes): where a window
lies on the screen, what the screen shows there, and PNG files of it, written with
zlib. The Ardour tests judge what a window shows by these pixels; nothing beyond
Python's standard library and the libX11 the build needs is required."""

import ctypes
import ctypes.util
import os
import struct
import zlib

_x11 = None


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormaps", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A request about a window that has gone is no reason to end the test's process.
_ignore_errors = _ERROR_HANDLER(lambda display, event: 0)


def _lib():
    global _x11
    if _x11 is None:
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                            ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XSetErrorHandler.restype = ctypes.c_void_p
        x.XSetErrorHandler.argtypes = [_ERROR_HANDLER]
        x.XSetErrorHandler(_ignore_errors)
        _x11 = x
    return _x11


class Display:
    """One connection to the display named, closed with the object."""

    def __init__(self, name):
        self.x = _lib()
        self.d = self.x.XOpenDisplay(name.encode() if name else None)
        if not self.d:
            raise OSError(f"cannot open X display {name}")
        self.root = self.x.XDefaultRootWindow(self.d)

    def close(self):
        if self.d:
            self.x.XCloseDisplay(self.d)
            self.d = None

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def attributes(self, window):
        a = _XWindowAttributes()
        if not self.x.XGetWindowAttributes(self.d, window, ctypes.byref(a)):
            return None
        return a

    def map_state(self, window):
        """0 unmapped, 1 unviewable, 2 viewable; None for a window that is gone."""
        a = self.attributes(window)
        return a.map_state if a else None

    def geometry(self, window):
        """(x, y, width, height) of the window on the screen, or None."""
        a = self.attributes(window)
        if a is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        if not self.x.XTranslateCoordinates(self.d, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                            ctypes.byref(child)):
            return None
        return x.value, y.value, a.width, a.height

    def children(self, window):
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        kids, n = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.x.XQueryTree(self.d, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(kids),
                                 ctypes.byref(n)):
            return []
        out = [kids[i] for i in range(n.value)]
        if kids:
            self.x.XFree(kids)
        return out

    def descendants(self, window, depth=0):
        """(depth, window) for every window below the given one, depth first."""
        for child in self.children(window):
            yield depth + 1, child
            yield from self.descendants(child, depth + 1)

    def grab(self, x, y, width, height):
        """The screen's pixels in the rectangle (clipped to the screen), as an Image."""
        screen = self.attributes(self.root)
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(screen.width, x + width), min(screen.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return Image(0, 0, b"")
        all_planes = 0xFFFFFFFF
        z_pixmap = 2
        image = self.x.XGetImage(self.d, self.root, x0, y0, x1 - x0, y1 - y0, all_planes, z_pixmap)
        if not image:
            return Image(0, 0, b"")
        im = image.contents
        w, h, stride, bits = im.width, im.height, im.bytes_per_line, im.bits_per_pixel
        try:
            if bits != 32:
                raise OSError(f"the display has {bits} bits a pixel; 32 are read")
            raw = ctypes.string_at(im.data, stride * h)
        finally:
            # What XDestroyImage (a macro) does for an image XGetImage made.
            self.x.XFree(ctypes.c_void_p(im.data))
            self.x.XFree(image)
        rgb = bytearray()
        for row in range(h):
            line = raw[row * stride: row * stride + w * 4]
            # Little-endian 32-bit pixels, 0x00RRGGBB: B, G, R, pad in memory.
            px = bytearray(w * 3)
            px[0::3] = line[2::4]
            px[1::3] = line[1::4]
            px[2::3] = line[0::4]
            rgb += px
        return Image(w, h, bytes(rgb))

    def grab_window(self, window):
        g = self.geometry(window)
        return self.grab(*g) if g else Image(0, 0, b"")

    def close_request(self, window):
        """What a desktop's close button sends: WM_DELETE_WINDOW."""

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]

        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = self.x.XInternAtom(self.d, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x.XInternAtom(self.d, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        self.x.XSendEvent(self.d, window, 0, 0, ctypes.byref(event))
        self.x.XSync(self.d, 0)


class Image:
    """RGB pixels, three bytes each, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def crop(self, x, y, width, height):
        x0, y0 = max(0, x), max(0, y)
        x1, y1 = min(self.width, x + width), min(self.height, y + height)
        if x1 <= x0 or y1 <= y0:
            return Image(0, 0, b"")
        rows = [self.rgb[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return Image(x1 - x0, y1 - y0, b"".join(rows))

    def distinct_colours(self, limit=100000):
        seen = set()
        rgb = self.rgb
        for i in range(0, len(rgb), 3 * 7):  # every seventh pixel is plenty
            seen.add(rgb[i:i + 3])
            if len(seen) >= limit:
                break
        return len(seen)

    def share_like(self, other, tolerance=24):
        """The share of pixels whose channels all lie within tolerance of the other image's."""
        if (self.width, self.height) != (other.width, other.height) or not self.rgb:
            return 0.0
        a, b = self.rgb, other.rgb
        n = self.width * self.height
        like = 0
        for i in range(0, n * 3, 3):
            if abs(a[i] - b[i]) <= tolerance and abs(a[i + 1] - b[i + 1]) <= tolerance \
                    and abs(a[i + 2] - b[i + 2]) <= tolerance:
                like += 1
        return like / n

    def write_png(self, path):
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        raw = b"".join(b"\x00" + self.rgb[r * self.width * 3:(r + 1) * self.width * 3] for r in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
            f.write(chunk(b"IEND", b""))
