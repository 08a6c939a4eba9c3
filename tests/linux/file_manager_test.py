#!/usr/bin/python3
""""Set Wallpaper from Folder" in a real file manager, end to end.

Run by desktops/file-manager.sh (Xvfb, the package's staged files, a private
session). Opens the file manager, opens its context menu with xdotool on a
selected folder and on the open folder's background, chooses the item through
AT-SPI, and checks on dconf that the real program (FOLDERWALL_PROGRAM) made
the folder's last picture GNOME's wallpaper. Then a folder whose name holds
quotes and $(x), and folders whose names hold newlines, through the selection
item: that folder, exactly, and nothing run.
Usage: file_manager_test.py NAME   (a row of FILE_MANAGERS, or
       folder-openers: the package leaves the default folder opener alone;
       screenshot NAME FILE: the demo's picture of the menu)
"""

import base64
import os
import shutil
import signal
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

ITEM = "Set Wallpaper from Folder"
# The second item, --next: with no state kept, the folder's first picture.
NEXT_ITEM = "Next Wallpaper from Folder"

# How each file manager is started in a folder, what its menu needs, and
# where its item sits: (command, extra environment, how a folder is
# selected (see open_menu), submenu holding the item).
FILE_MANAGERS = {
    "caja": (["caja", "--no-desktop", "--browser"], {}, "keys", None),
    "pcmanfm": (["pcmanfm", "--no-desktop"], {"GTK_MODULES": "gail:atk-bridge"}, "keys",
                None),
    "pcmanfm-qt": (["pcmanfm-qt"], {}, "icon-qt", None),
    "nemo": (["nemo", "--no-desktop"], {}, "keys", None),
    "nautilus": (["nautilus", "--new-window"], {"GDK_BACKEND": "x11"}, "icon", None),
    "thunar": (["thunar"], {}, "keys", None),
    "dolphin": (["dolphin", "--new-window"], {}, "icon-qt", None),
}

# A 2x2 PNG; the folder's two pictures are copies of it under two names.
PNG = base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR42mNQSFgARAwQCgAd"
    "jgSBqe440QAAAABJRU5ErkJggg==")
# Folder names: a space and CJK; then names that a shell would run or that a
# file manager's own quoting can alter or split (newlines: Nemo without
# Quote=single turned "nl\nline" into "nl\nnline" and "p\nn" into two).
FOLDER = "壁纸 two"
HOSTILE = ["q'uo\"te $(x)", "nl\nline", "p\nn", "two\nlines $(x)\n"]
# Seconds to wait for a window, a menu, a run.
TIMEOUT = 45

tmp = os.environ["TMPDIR"]
failures = []


def check(ok, what):
    print(("ok: " if ok else "FAIL: ") + what, flush=True)
    if not ok:
        failures.append(what)


def wait_until(what, probe, timeout=TIMEOUT):
    """Polls PROBE until it returns something true; returns it, or None.
    AT-SPI events are delivered meanwhile."""
    end = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        value = probe()
        if value or time.monotonic() > end:
            if not value:
                print(f"  (gave up waiting for {what})", flush=True)
            return value
        while context.iteration(False):
            pass
        time.sleep(0.05)


# The accessibles that took the keyboard focus, newest last: Qt shows its
# popup menus to AT-SPI only through these events.
focused = []


def on_focus(event):
    if event.detail1:
        focused.append(event.source)


focus_listener = Atspi.EventListener.new(on_focus)


def picture_uri():
    return Gio.Settings.new("org.gnome.desktop.background").get_string("picture-uri")


def reset_wallpaper():
    settings = Gio.Settings.new("org.gnome.desktop.background")
    settings.reset("picture-uri")
    Gio.Settings.sync()


def windows_key(name):
    """The name as Windows orders it: UTF-16 code units, those of the BMP in
    upper case where the upper case is one character."""
    units = []
    for c in name:
        upper = c.upper()
        if ord(c) <= 0xFFFF and len(upper) == 1 and ord(upper) <= 0xFFFF:
            c = upper
        data = c.encode("utf-16-le", "surrogatepass")
        units += [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]
    return units


def last_picture(folder):
    """The picture the program must choose: the last one Windows lists."""
    pictures = [n for n in os.listdir(folder) if n.endswith(".png")]
    return os.path.join(folder, max(pictures, key=lambda n: (windows_key(n), n)))


def first_picture(folder):
    """What --next must choose with no state: the first one Windows lists."""
    pictures = [n for n in os.listdir(folder) if n.endswith(".png")]
    return os.path.join(folder, min(pictures, key=lambda n: (windows_key(n), n)))


# Each item: the arguments before the folder, and the picture it must set.
ITEMS = {
    ITEM: (["--notify", "-C"], last_picture),
    NEXT_ITEM: (["--notify", "--next", "-C"], first_picture),
}


def make_folder(parent, name):
    folder = os.path.join(parent, name)
    os.makedirs(folder)
    for picture in ("sea.png", "hill.png"):
        with open(os.path.join(folder, picture), "wb") as f:
            f.write(PNG)
    return folder


def setup_path():
    """A PATH whose folderwall logs its arguments and runs the real program
    for GNOME, and whose x leaves a mark: a name run by a shell shows."""
    bin_dir = os.path.join(tmp, "bin")
    os.makedirs(bin_dir)
    wrapper = os.path.join(bin_dir, "folderwall")
    with open(wrapper, "w") as f:
        # A run is its argument count, then each argument, each ended by a
        # NUL: arguments may hold newlines.
        f.write('#!/bin/sh\nprintf "%s\\0" "$#" "$@" >>"$FOLDERWALL_RUNS"\n'
                'XDG_CURRENT_DESKTOP=GNOME exec "$FOLDERWALL_PROGRAM" "$@"\n')
    with open(os.path.join(bin_dir, "x"), "w") as f:
        f.write('#!/bin/sh\ntouch "$FOLDERWALL_X_RAN"\n')
    for name in ("folderwall", "x"):
        os.chmod(os.path.join(bin_dir, name), 0o755)
    os.environ["PATH"] = bin_dir + ":" + os.environ["PATH"]
    os.environ["FOLDERWALL_RUNS"] = os.path.join(tmp, "runs")
    os.environ["FOLDERWALL_X_RAN"] = os.path.join(tmp, "x-ran")


def runs():
    """The argument lists the program was started with, in order."""
    try:
        with open(os.environ["FOLDERWALL_RUNS"], "rb") as f:
            fields = [a.decode() for a in f.read().split(b"\0")[:-1]]
    except FileNotFoundError:
        return []
    found = []
    while fields:
        count = int(fields[0])
        found.append(fields[1:1 + count])
        fields = fields[1 + count:]
    return found


def enable_accessibility():
    """Gives the bus's daemons (the AT-SPI bus, KDE's helpers) the display,
    which the session's bus daemon lacks, then turns AT-SPI on: Qt toolkits
    register with it only when this is set before they start."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                  "UpdateActivationEnvironment",
                  GLib.Variant("(a{ss})", ({"DISPLAY": os.environ["DISPLAY"]},)),
                  None, Gio.DBusCallFlags.NONE, -1)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                  "Set", GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                                GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, -1)


def walk(node, depth=0):
    """Every accessible under NODE, depth first (menus and views are deep)."""
    yield node
    if depth > 40:
        return
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def toplevel(node):
    """The window NODE is in: its ancestor just below the application."""
    while True:
        parent = node.get_parent()
        if parent is None or parent.get_role() == Atspi.Role.APPLICATION:
            return node
        node = parent


def screen_box(node):
    """NODE's box on the screen. GTK 4.18 (Nautilus 48) puts everything at
    its window's screen origin and gives true places only relative to the
    window: then the place is the window's plus NODE's within it."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    top = toplevel(node)
    if top is node:
        return box
    top_box = top.get_extents(Atspi.CoordType.SCREEN)
    if (box.x, box.y) != (top_box.x, top_box.y):
        return box
    inner = node.get_extents(Atspi.CoordType.WINDOW)
    top_inner = top.get_extents(Atspi.CoordType.WINDOW)
    box.x = top_box.x + inner.x - top_inner.x
    box.y = top_box.y + inner.y - top_inner.y
    return box


def on_screen(node):
    try:
        states = node.get_state_set()
        if not (states.contains(Atspi.StateType.SHOWING) or
                states.contains(Atspi.StateType.VISIBLE)):
            return None
        box = screen_box(node)
    except GLib.Error:
        return None
    if box.width <= 0 or box.height <= 0 or box.x < -1000 or box.y < -1000:
        return None
    return box


def find_all(pid, match):
    """The accessibles of the application PID that MATCH accepts and that
    are on screen, each with its box."""
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is None or app.get_process_id() != pid:
                continue
        except GLib.Error:
            continue
        for node in walk(app):
            try:
                if not match(node):
                    continue
            except GLib.Error:
                continue
            box = on_screen(node)
            if box:
                yield node, box


def find(pid, match):
    return next(find_all(pid, match), None)


def is_view(node):
    """A folder view: one of VIEW_ROLES, or a plain panel that a scroll pane
    holds (pcmanfm 1.4's icon view, which shows nothing more)."""
    role = node.get_role()
    if role in VIEW_ROLES:
        return True
    if role != Atspi.Role.PANEL:
        return False
    parent = node.get_parent()
    return parent is not None and parent.get_role() == Atspi.Role.SCROLL_PANE


def find_view(pid):
    """The biggest folder view on screen: where the icons are."""
    views = list(find_all(pid, is_view))
    if not views:
        return None
    return max(views, key=lambda v: v[1].width * v[1].height)


def name_of(node):
    """NODE's name, else the text of what labels it: Nautilus 48 (GTK 4.18)
    names its menu items only through a labelled-by relation, to a label
    whose name is empty and whose text is the item's."""
    name = node.get_name()
    if name:
        return name
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() != Atspi.RelationType.LABELLED_BY:
            continue
        texts = []
        for i in range(relation.get_n_targets()):
            label = relation.get_target(i)
            if label is None:
                continue
            text = label.get_name()
            if not text and label.get_text_iface():
                text = Atspi.Text.get_text(label, 0, -1)
            texts.append(text)
        return " ".join(texts)
    return name


def named(name, roles=None):
    def match(node):
        return (roles is None or node.get_role() in roles) and name_of(node) == name
    return match


VIEW_ROLES = {Atspi.Role.LAYERED_PANE, Atspi.Role.DIRECTORY_PANE, Atspi.Role.TABLE, Atspi.Role.TREE_TABLE,
              Atspi.Role.LIST, Atspi.Role.LIST_BOX, Atspi.Role.TREE,
              Atspi.Role.CANVAS}
MENU_ROLES = {Atspi.Role.MENU_ITEM, Atspi.Role.MENU, Atspi.Role.PUSH_BUTTON,
              Atspi.Role.CHECK_MENU_ITEM}


def xdotool(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def center(box):
    return box.x + box.width // 2, box.y + box.height // 2


def choose_by_keys(submenu, item):
    """Walks the open menu with the arrow keys, following the focus events,
    and presses Return on the item (Right on SUBMENU to enter it)."""
    seen = set()
    for _ in range(40):
        before = len(focused)
        xdotool("key", "Down")
        if not wait_until("a focused menu item", lambda: len(focused) > before, 5):
            return False
        name = focused[-1].get_name()
        if name == item:
            xdotool("key", "Return")
            return True
        if submenu and name == submenu:
            xdotool("key", "Right")
            time.sleep(0.3)
            xdotool("key", "Up")
            seen.clear()
            continue
        if name in seen and name:
            return False
        seen.add(name)
    return False


def choose_item(pid, submenu, keys, item):
    """Chooses the item in the open context menu, through SUBMENU if given:
    found in the tree, or with KEYS by focus events."""
    if keys:
        return choose_by_keys(submenu, item)
    if submenu:
        found = wait_until(f"submenu {submenu}", lambda: find(pid, named(submenu, MENU_ROLES)))
        if not found:
            return False
        xdotool("mousemove", *center(found[1]))
        xdotool("click", 1)
    found = wait_until(f"item {item}", lambda: find(pid, named(item, MENU_ROLES)))
    if not found:
        return False
    node = found[0]
    try:
        actions = Atspi.Action.get_n_actions(node)
    except GLib.Error:
        actions = 0
    if actions > 0:
        Atspi.Action.do_action(node, 0)
    else:
        xdotool("mousemove", *center(found[1]))
        xdotool("click", 1)
    return True


def release_codename():
    try:
        with open("/etc/os-release", encoding="utf-8") as release:
            for line in release:
                if line.startswith("VERSION_CODENAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return ""


# GTK 3 on Debian 14 opens no menu for shift+F10 on a view clicked on its
# empty space: there the selected icon (the view's first) is right-clicked.
RIGHT_CLICK_SELECTION = release_codename() == "forky"
# The status that tells ctest the test was skipped (file_managers.cmake).
SKIPPED = 77


def open_menu(pid, folder, context, select, again=False):
    """Opens the context menu of the window of PID: on the folder's icon
    (selection) or on the view's empty corner (background). SELECT says how
    the folder is selected: "keys" (click the view, ctrl+a, shift+F10: GTK 3
    and 2 name no icons) or "icon" (right-click the icon found by name)."""
    found = wait_until("the folder view", lambda: find_view(pid))
    if not found:
        return False
    box = found[1]
    # Icons fill the view from its top left; this is clear of them and of
    # the scroll bars.
    corner = box.x + box.width * 7 // 10, box.y + box.height * 7 // 10
    if context == "background":
        xdotool("mousemove", *corner)
        xdotool("click", 3)
    elif select == "keys":
        xdotool("mousemove", *corner)
        xdotool("click", 1)
        time.sleep(0.3)
        xdotool("key", "ctrl+a")
        time.sleep(0.3)
        if again or RIGHT_CLICK_SELECTION:
            # shift+F10 did not open it (or will not): the selected icon,
            # the view's first, is right-clicked instead.
            xdotool("mousemove", box.x + 70, box.y + 45)
            xdotool("click", 3)
        else:
            xdotool("key", "shift+F10")
    else:
        name = os.path.basename(folder)
        found = wait_until(f"icon {name}", lambda: find(pid, named(name)))
        if not found:
            return False
        xdotool("mousemove", *center(found[1]))
        xdotool("click", 1)
        time.sleep(0.3)
        xdotool("click", 3)
    return True


def start_manager(manager, where):
    command, extra_env = FILE_MANAGERS[manager][:2]
    log = open(os.path.join(tmp, f"{manager}.log"), "ab")
    fm = subprocess.Popen(command + [where], env=dict(os.environ, **extra_env), stdout=log,
                          stderr=log, start_new_session=True)
    log.close()
    return fm


def stop_manager(fm):
    try:
        os.killpg(fm.pid, signal.SIGTERM)
        fm.wait(5)
    except ProcessLookupError:
        pass
    except subprocess.TimeoutExpired:
        os.killpg(fm.pid, signal.SIGKILL)
        fm.wait()


def run_case(manager, context, folder, item=ITEM):
    """Starts the file manager where CONTEXT needs it, picks the item, and
    checks that the program ran once, on that folder, and set its picture."""
    select, submenu = FILE_MANAGERS[manager][2:]
    where = os.path.dirname(folder) if context == "selection" else folder
    reset_wallpaper()
    shutil.rmtree(os.path.join(os.environ["XDG_STATE_HOME"], "folderwall"), ignore_errors=True)
    before = len(runs())
    fm = start_manager(manager, where)
    try:
        ok = open_menu(fm.pid, folder, context, select) and choose_item(
            fm.pid, submenu, select.endswith("-qt"), item)
        if not ok:
            # A file manager still starting on a loaded machine (Nautilus
            # with its indexer) can miss the first click: once more, afresh.
            print(f"  ({manager} {context}: the menu did not open; once more)")
            stop_manager(fm)
            fm = start_manager(manager, where)
            ok = open_menu(fm.pid, folder, context, select, again=True) and choose_item(
                fm.pid, submenu, select.endswith("-qt"), item)
        row = f"{manager} {context} {os.path.basename(folder)!r} {item!r}"
        arguments, picture = ITEMS[item]
        check(ok, f"{row}: the item is in the menu and chosen")
        expected = GLib.filename_to_uri(picture(folder), None)
        got = wait_until("the wallpaper", lambda: picture_uri() == expected and len(runs()) > before)
        check(bool(got), f"{row}: picture-uri is {expected} (got {picture_uri()})")
        time.sleep(0.5)
        check(runs()[before:] == [arguments + [folder]],
              f"{row}: one run, folderwall {' '.join(arguments)} {folder!r} (got {runs()[before:]})")
    finally:
        stop_manager(fm)


def screenshot(manager, path):
    """For the demo: the menu open on a selected folder, the item showing,
    saved as PATH."""
    folder = make_folder(os.path.join(tmp, "Pictures"), "Wallpapers")
    fm = start_manager(manager, os.path.dirname(folder))
    try:
        select = FILE_MANAGERS[manager][2]
        if not (open_menu(fm.pid, folder, "selection", select) and
                wait_until("the item", lambda: find(fm.pid, named(ITEM, MENU_ROLES)))):
            return 1
        time.sleep(0.5)
        # The window (at the top left, without a window manager) and its menu.
        subprocess.run(["import", "-window", "root", "-crop", "860x790+0+0", "+repage", path],
                       check=True)
        return 0
    finally:
        stop_manager(fm)


def check_folder_openers():
    """The staged desktop entry must not make folderwall a folder opener:
    gio's and xdg-mime's answers are those without the package."""
    def openers(data_dirs):
        env = dict(os.environ, XDG_DATA_DIRS=data_dirs)
        return [subprocess.run(command, env=env, capture_output=True, text=True).stdout
                for command in (["gio", "mime", "inode/directory"],
                                ["xdg-mime", "query", "default", "inode/directory"])]
    staged = os.environ["XDG_DATA_DIRS"]
    without = staged.split(":", 1)[1]
    check(os.path.exists(os.path.join(staged.split(":")[0], "applications", "folderwall.desktop")),
          "the package's desktop entry is staged")
    before, after = openers(without), openers(staged)
    check(before == after, f"gio mime and xdg-mime name the same folder openers "
          f"with the package as without ({before} / {after})")


def check_stays_up(manager):
    """PCManFM crashes at start on some action files (Schemes=): it must
    still run 4 s after starting with the package's."""
    fm = start_manager(manager, tmp)
    time.sleep(4)
    check(fm.poll() is None, f"{manager} still runs 4 s after start (status {fm.poll()})")
    stop_manager(fm)


def main():
    manager = sys.argv[1]
    if manager == "nautilus" and release_codename() == "forky":
        # Not yet driven there: no folder view is found through AT-SPI.
        print("skip: Nautilus 51 (Debian 14) shows this test no folder view")
        sys.exit(SKIPPED)
    # GIO passes over desktop entries whose program is not on PATH.
    setup_path()
    if manager == "folder-openers":
        check_folder_openers()
        return 1 if failures else 0
    if manager == "screenshot":
        enable_accessibility()
        return screenshot(sys.argv[2], sys.argv[3])
    # The AT-SPI bus starts here, so after the display is known.
    enable_accessibility()
    focus_listener.register("object:state-changed:focused")
    if manager == "pcmanfm":
        check_stays_up(manager)
    parent = os.path.join(tmp, "pictures")
    folder = make_folder(parent, FOLDER)
    for item in ITEMS:
        run_case(manager, "selection", folder, item)
        run_case(manager, "background", folder, item)
    # Each in a folder of its own: the selection is every entry there.
    for n, name in enumerate(HOSTILE):
        hostile = make_folder(os.path.join(tmp, f"hostile-{n}"), name)
        for item in ITEMS if n == 0 else [ITEM]:
            run_case(manager, "selection", hostile, item)
            run_case(manager, "background", hostile, item)
        check(not os.path.exists(os.environ["FOLDERWALL_X_RAN"]),
              f"{manager}: the name {name!r} ran nothing")
    if failures:
        with open(os.path.join(tmp, f"{manager}.log"), "rb") as f:
            sys.stdout.write(f.read().decode(errors="replace")[-4000:])
        print(f"{len(failures)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
