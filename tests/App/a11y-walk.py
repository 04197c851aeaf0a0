#!/usr/bin/python3
# Walks the AT-SPI tree of the running Vantik (found by its process id) and reports every
# control a screen reader could not name, and list items missing where rows are shown.
#   a11y-walk.py PID dump            the tree, one object a line
#   a11y-walk.py PID check [--rows]  exit 1 on an unnamed control (--rows: also on no named list item)
#   a11y-walk.py PID find ROLE NAME  the centre of the first such object on the screen ("x y")
#   a11y-walk.py PID first ROLE      the same for the first named object of the role
#   a11y-walk.py PID has ROLE TEXT   the same for the first whose name holds TEXT
#   a11y-walk.py PID state ROLE NAME "checked" or "unchecked" for the first such object shown
#   a11y-walk.py PID focused         the role and name of the control with the keyboard focus
import sys
import time

import pyatspi

# The roles a user acts on or reads as one item: each needs a name. ("password text" is left
# out: Qt 6.4's AT-SPI bridge hands on no name for a masked field, although the field's own
# accessible interface has it; tst_shell_focus checks that name in the process.)
CONTROLS = {
    "push button", "toggle button", "check box", "radio button", "combo box", "menu item",
    "check menu item", "radio menu item", "text", "entry", "list item", "link",
    "page tab", "slider", "spin button", "switch", "tree item", "table cell", "button",
}


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def walk(acc, depth=0, out=None):
    if out is None:
        out = []
    try:
        role = acc.getRoleName()
        name = acc.name or ""
        states = acc.getState()
        showing = states.contains(pyatspi.STATE_SHOWING)
    except Exception:
        return out
    out.append((depth, role, name, showing, acc))
    try:
        count = acc.childCount
    except Exception:
        count = 0
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            walk(child, depth + 1, out)
    return out


def tree(pid):
    app = application(pid)
    if app is None:
        return None
    nodes = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None:
            continue
        try:
            if not window.getState().contains(pyatspi.STATE_SHOWING):
                continue
        except Exception:
            continue
        walk(window, 0, nodes)
    return nodes


def main():
    pid = int(sys.argv[1])
    mode = sys.argv[2]
    nodes = None
    # The application registers itself with the bus a little after it starts.
    for _ in range(300):
        nodes = tree(pid)
        if nodes:
            break
        time.sleep(0.1)
    if not nodes:
        print("no accessible window of process %d" % pid, file=sys.stderr)
        return 2
    if mode == "dump":
        for depth, role, name, showing, acc in nodes:
            try:
                ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                where = " @%d,%d %dx%d" % (ext.x, ext.y, ext.width, ext.height)
            except Exception:
                where = ""
            print("%s%s %r%s%s" % ("  " * depth, role, name, where, "" if showing else " (hidden)"))
        return 0
    if mode in ("find", "first", "has"):
        role = sys.argv[3]
        name = sys.argv[4] if mode != "first" else None
        for _, r, n, showing, acc in nodes:
            if mode == "has":
                matched = name in n
            else:
                matched = n == name if name is not None else n.strip() != ""
            if r == role and showing and matched:
                ext = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print("%d %d" % (ext.x + ext.width // 2, ext.y + ext.height // 2))
                return 0
        return 1
    if mode == "state":
        role, name = sys.argv[3], sys.argv[4]
        for _, r, n, showing, acc in nodes:
            if r == role and showing and n == name:
                print("checked" if acc.getState().contains(pyatspi.STATE_CHECKED) else "unchecked")
                return 0
        return 1
    if mode == "focused":
        # A focus scope (a dialog) is focused with the control inside it: the deepest one wins.
        found = [(r, n) for _, r, n, showing, acc in nodes
                 if showing and acc.getState().contains(pyatspi.STATE_FOCUSED)]
        if not found:
            return 1
        print("%s %r" % found[-1])
        return 0
    if mode == "check":
        unnamed = [(role, depth) for depth, role, name, showing, _ in nodes
                   if showing and role in CONTROLS and not name.strip()]
        items = [n for _, r, n, showing, _ in nodes if showing and r == "list item" and n.strip()]
        controls = [1 for _, r, _, showing, _ in nodes if showing and r in CONTROLS]
        print("%d objects, %d controls, %d named list items, %d unnamed controls"
              % (len(nodes), len(controls), len(items), len(unnamed)))
        failed = False
        if unnamed:
            failed = True
            for depth, role, name, showing, _ in nodes:
                mark = "  <-- no name" if showing and role in CONTROLS and not name.strip() else ""
                print("%s%s %r%s" % ("  " * depth, role, name, mark))
        if "--rows" in sys.argv and not items:
            failed = True
            print("no row is a named list item")
        return 1 if failed else 0
    return 2


if __name__ == "__main__":
    sys.exit(main())
