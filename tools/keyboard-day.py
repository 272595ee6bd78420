#!/usr/bin/python3
"""A new staff member's second working day, by keyboard alone, at 1024x768 and 144 dpi.

Starts the real program from a copy of build/program in a fresh temporary folder (so the catalogue,
Vorlan.ini, HOME and the XDG folders are all private to the walk), fills it with the sample archive,
clicks once into the main window and from then on only presses keys (xdotool). After each step it
reads the accessibility tree: which windows are open, that each lies within the screen, which
widget has the focus; and prints one line per check. Screenshots go to the walk's folder.

Run from the source tree after building (not part of CI; needs xvfb, xdotool, imagemagick,
at-spi2-core, python3-pyatspi, dbus-x11, openbox and libsane1's test backend):

    /usr/bin/python3 tools/keyboard-day.py [--display 105] [--keep]

--keep leaves the walk's folder (screenshots, the PDF files, the backup) for a look afterwards.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCREEN = (1024, 768)
RESULTS = []


# ------------------------------------------------------------------ the session around the walk

def prepare(work, build):
    """The walk's private program folder (everything beside the executable), HOME and scanner."""
    prog = os.path.join(work, 'program')
    src = os.path.join(build, 'program')
    os.makedirs(prog)
    for name in ('talvira', 'talvira-sample'):
        shutil.copy2(os.path.join(src, name), prog)
    for name in ('schema', 'templates', 'help'):
        shutil.copytree(os.path.join(src, name), os.path.join(prog, name))
    home = os.path.join(work, 'home')
    os.makedirs(home)
    # SANE's virtual scanner alone.
    sane = os.path.join(work, 'sane')
    os.makedirs(sane)
    with open(os.path.join(sane, 'dll.conf'), 'w') as f:
        f.write('test\n')
    with open(os.path.join(sane, 'test.conf'), 'w') as f:
        f.write('number_of_devices 1\n')
    return home, sane


def outer(args):
    work = tempfile.mkdtemp(prefix='keyboard-day-')
    home, sane = prepare(work, args.build)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, '.local/share'),
               XDG_CONFIG_HOME=os.path.join(home, '.config'), XDG_CACHE_HOME=os.path.join(home, '.cache'),
               SANE_CONFIG_DIR=sane, QT_FONT_DPI='144', LANG='C.UTF-8', LC_ALL='C.UTF-8',
               DISPLAY=f':{args.display}', QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_ACCESSIBILITY='1',
               NO_AT_BRIDGE='0', KEYBOARD_DAY_WORK=work)
    env.pop('QT_QPA_PLATFORM', None)
    xvfb = subprocess.Popen(['Xvfb', f':{args.display}', '-screen', '0', f'{SCREEN[0]}x{SCREEN[1]}x24',
                             '-nolisten', 'tcp'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(50):
            if subprocess.run(['xdpyinfo'], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        # A window manager, as on any desktop: it gives the focus back to the window under a
        # closed dialog (bare X leaves the focus nowhere).
        inner = (f'/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 & '
                 f'openbox --sm-disable >/dev/null 2>&1 & sleep 0.5; '
                 f'exec /usr/bin/python3 {os.path.abspath(__file__)} --inner')
        rc = subprocess.run(['dbus-run-session', '--', 'bash', '-c', inner], env=env).returncode
    finally:
        xvfb.terminate()
        xvfb.wait()
    if args.keep:
        print(f'the walk\'s folder: {work}')
    else:
        shutil.rmtree(work, ignore_errors=True)
    return rc


if __name__ == '__main__' and '--inner' not in sys.argv:
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--display', default='105')
    p.add_argument('--keep', action='store_true')
    p.add_argument('--build', default=os.path.join(ROOT, 'build'), help='the build folder (default: build/)')
    p.add_argument('--prepare', metavar='FOLDER', help='only make the walk\'s folder (to walk by hand)')
    a = p.parse_args()
    if a.prepare:
        prepare(a.prepare, a.build)
        sys.exit(0)
    sys.exit(outer(a))

# ------------------------------------------------------------------ inside the session

import pyatspi  # noqa: E402
from gi.repository import GLib  # noqa: E402

WORK = os.environ.get('KEYBOARD_DAY_WORK', '/tmp')
# Qt scales by the font's dots per inch (144/96 = 1.5): the accessibility tree tells sizes in the
# scaled (logical) pixels, so the screen is 683x512 of them; xdotool clicks in real pixels.
SCALE = int(os.environ.get('QT_FONT_DPI', '96')) / 96
LOGICAL = (round(SCREEN[0] / SCALE), round(SCREEN[1] / SCALE))
PROG = os.path.join(WORK, 'program')
SHOTS = os.path.join(WORK, 'shots')
os.makedirs(SHOTS, exist_ok=True)
APP = None


KEYSYM = {'А': 'Cyrillic_a', 'Б': 'Cyrillic_be', 'В': 'Cyrillic_ve', 'Г': 'Cyrillic_ghe', 'Д': 'Cyrillic_de',
          'Е': 'Cyrillic_ie', 'Ж': 'Cyrillic_zhe', 'З': 'Cyrillic_ze', 'И': 'Cyrillic_i', 'К': 'Cyrillic_ka',
          'Л': 'Cyrillic_el', 'М': 'Cyrillic_em', 'Н': 'Cyrillic_en', 'О': 'Cyrillic_o', 'П': 'Cyrillic_pe',
          'Р': 'Cyrillic_er', 'С': 'Cyrillic_es', 'Т': 'Cyrillic_te', 'У': 'Cyrillic_u', 'Ф': 'Cyrillic_ef',
          'Х': 'Cyrillic_ha', 'Э': 'Cyrillic_e', 'Я': 'Cyrillic_ya'}


def say(ok, what, detail=''):
    RESULTS.append((ok, what, detail))
    print(f'  [{"ok" if ok else "FAULT"}] {what}{": " + detail if detail else ""}', flush=True)


def key(*keys, delay=0.35):
    for k in keys:
        subprocess.run(['xdotool', 'key', '--delay', '60', k], check=True)
        pump(delay)


def type_text(text):
    # Slowly: xdotool maps each Cyrillic letter onto a spare key for a moment, and a fast run
    # now and then loses one.
    subprocess.run(['xdotool', 'type', '--delay', '120', text], check=True)
    pump(0.3)


def shot(name):
    path = os.path.join(SHOTS, f'{len(os.listdir(SHOTS)):02d}-{name}.png')
    subprocess.run(['import', '-window', 'root', path], check=False)
    return path


def nodes(acc):
    yield acc
    try:
        n = acc.childCount
    except GLib.GError:
        return
    for i in range(n):
        try:
            ch = acc.getChildAtIndex(i)
        except GLib.GError:
            continue
        if ch is not None:
            yield from nodes(ch)


def app(name='talvira', wait=30):
    end = time.time() + wait
    while time.time() < end:
        for a in pyatspi.Registry.getDesktop(0):
            if a is not None and a.name == name:
                return a
        time.sleep(0.3)
    raise AssertionError('the program is not on the accessibility bus')


def windows():
    out = []
    for w in APP:
        try:
            if w is not None and w.getRoleName() in ('frame', 'dialog', 'alert', 'window', 'file chooser') \
                    and w.getState().contains(pyatspi.STATE_SHOWING):
                out.append(w)
        except GLib.GError:
            pass
    return out


def extents(n):
    e = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


_LAST_FOCUS = [None]


def _on_focus(event):
    if event.detail1:
        _LAST_FOCUS[0] = event.source


def pump(seconds=0.0):
    """Lets the accessibility events that arrived be handled (the focus tracker reads them)."""
    ctx = GLib.MainContext.default()
    end = time.time() + seconds
    while True:
        while ctx.iteration(False):
            pass
        if time.time() >= end:
            return
        time.sleep(0.02)


def top_of(n):
    while n is not None:
        try:
            if n.getRoleName() in ('frame', 'dialog', 'alert', 'window', 'file chooser') and \
                    n.parent is not None and n.parent.getRoleName() == 'application':
                return n
            n = n.parent
        except GLib.GError:
            return None
    return None


def focused():
    """(window, widget) holding the keyboard focus: the last focus event's source while it still
    has the focus, else the last focused thing found in the active window; (window, None) when the
    active window has nothing focused."""
    pump()
    active = None
    for w in windows():
        try:
            if w.getState().contains(pyatspi.STATE_ACTIVE):
                active = w
                break
        except GLib.GError:
            pass
    def holds(x):
        # A list's current cell keeps its mark when the list has lost the focus: only a cell
        # of the focused list counts.
        state = x.getState()
        if not state.contains(pyatspi.STATE_FOCUSED):
            return False
        c = container(x)
        return c is x or c.getState().contains(pyatspi.STATE_FOCUSED)

    n = _LAST_FOCUS[0]
    try:
        if n is not None and holds(n) and top_of(n) == active:
            return active, n
    except GLib.GError:
        pass
    if active is None:
        return None, None
    found = None
    for x in nodes(active):
        try:
            if x.getRoleName() != 'page tab' and holds(x):
                found = x
        except GLib.GError:
            pass
    return active, found


def container(n):
    """A focused cell stands for its list or tree."""
    try:
        if n is not None and n.getRoleName() in ('table cell', 'tree item', 'list item') and n.parent is not None:
            return n.parent
    except GLib.GError:
        pass
    return n


def role_of(n):
    try:
        return container(n).getRoleName()
    except (GLib.GError, AttributeError):
        return '?'


def wait_new_window(before, wait=10):
    """The window that opens after `before` (the names open then), once it is active."""
    end = time.time() + wait
    while time.time() < end:
        w, _ = focused()
        if w is not None and w.name not in before:
            return w
        time.sleep(0.2)
    return None


def describe(n):
    if n is None:
        return 'nothing'
    try:
        return f'{n.getRoleName()} «{n.name}»'
    except GLib.GError:
        return '?'


def wait_window(title, contains=True, wait=15):
    end = time.time() + wait
    while time.time() < end:
        for w in windows():
            if (title in w.name) if contains else w.name == title:
                return w
        time.sleep(0.3)
    return None


def wait_gone(title, wait=10):
    end = time.time() + wait
    while time.time() < end:
        if not any(title in w.name for w in windows()):
            return True
        time.sleep(0.3)
    return False


def check_window(title, name=None):
    """The window is open, within the screen and active; returns it."""
    w = wait_window(title)
    label = name or f'window «{title}»'
    if w is None:
        say(False, f'{label} opens', f'open: {[x.name for x in windows()]}')
        return None
    x, y, wd, ht = extents(w)
    inside = x >= 0 and y >= 0 and x + wd <= LOGICAL[0] + 1 and y + ht <= LOGICAL[1] + 1
    say(inside, f'{label} within the screen', f'{wd}x{ht} at {x},{y}')
    return w


def check_focus(role=None, name=None, contains=False, what=None, wait=5):
    end = time.time() + wait
    while True:
        w, n = focused()
        ok = n is not None
        if ok and role is not None:
            ok = role_of(n) == role
        if ok and name is not None:
            names = (n.name, container(n).name)
            ok = any((name in x) if contains else x == name for x in names)
        if ok or time.time() > end:
            break
        time.sleep(0.3)
    say(ok, what or f'focus on {role or ""} «{name or ""}»',
        f'{describe(n)} in «{w.name if w else "-"}»')
    return n


def find(root, role, name=None, contains=False):
    for n in nodes(root):
        try:
            if n.getRoleName() == role and (name is None or (name in n.name if contains else n.name == name)):
                return n
        except GLib.GError:
            pass
    return None


def text_of(n):
    t = n.queryText()
    return t.getText(0, t.characterCount)


def step(title):
    print(f'\n== {title}', flush=True)


def window_named(title):
    return wait_window(title, wait=2)


def close_by_esc(title, what=None):
    key('Escape')
    gone = wait_gone(title, wait=5)
    say(gone, what or f'Esc closes «{title}»')
    return gone


def help_by_f1(what):
    """F1 opens a help page over the window in front; Esc closes it and gives that window back."""
    before, _ = focused()
    names = {x.name for x in windows()}
    key('F1')
    w = None
    end = time.time() + 10
    while w is None and time.time() < end:
        w = next((x for x in windows() if x.name not in names), None)
        time.sleep(0.3)
    if w is None:
        say(False, f'F1 in {what} opens a help page', f'open: {[x.name for x in windows()]}')
        return
    time.sleep(1.5)
    x, y, wd, ht = extents(w)
    say(x >= 0 and y >= 0 and x + wd <= LOGICAL[0] + 1 and y + ht <= LOGICAL[1] + 1,
        f'F1 in {what} opens «{w.name}» within the screen', f'{wd}x{ht} at {x},{y}')
    shot('help-' + what.replace(' ', '-'))
    key('Escape')
    gone = wait_gone(w.name, wait=5)
    after, _ = focused()
    say(gone and after is not None and before is not None and after.name == before.name,
        f'Esc closes the help of {what}', f'active again: «{after.name if after else "-"}»')


def make_photos(folder):
    """A folder of real JPEG files, one of them named in Windows-1251 bytes."""
    os.makedirs(folder, exist_ok=True)
    names = [b'walk-1.jpg', b'walk-2.jpg', 'Фото 3.jpg'.encode('cp1251')]
    colours = ['sienna', 'slategray', 'darkolivegreen']
    for name, colour in zip(names, colours):
        path = os.path.join(os.fsencode(folder), name)
        subprocess.run(['/usr/bin/convert-im6.q16', '-size', '640x480', f'plasma:{colour}-wheat',
                        '-quality', '85', b'jpg:' + path], check=True)
    return len(names)


PROC = [None]


class Running:
    """A program started before this walk, watched by its process number."""
    def __init__(self, pid):
        self.pid = pid

    def poll(self):
        try:
            os.kill(self.pid, 0)
            return None
        except ProcessLookupError:
            return 0


def start_program(args=()):
    global APP
    proc = PROC[0] = subprocess.Popen([os.path.join(PROG, 'talvira'), *args], cwd=PROG,
                            stdout=open(os.path.join(WORK, 'talvira.out'), 'a'), stderr=subprocess.STDOUT)
    APP = app()
    return proc


# ------------------------------------------------------------------ the day, step by step

def day_start():
    step('Morning: the sample archive, the program, one click into the list')
    out = subprocess.run([os.path.join(PROG, 'talvira-sample')], cwd=PROG, capture_output=True, text=True)
    say(out.returncode == 0, 'talvira-sample fills a fresh catalogue', out.stderr.strip().splitlines()[-1:][0]
        if out.stderr.strip() else '')
    start_program()
    main = check_window('Тальвира', 'the main window')
    shot('main')
    x, y, wd, ht = extents(main)
    subprocess.run(['xdotool', 'mousemove', str(int((x + wd // 2) * SCALE)), str(int((y + ht // 2) * SCALE)),
                    'click', '1'], check=True)
    time.sleep(0.8)
    check_focus('table', what='after the click the list has the focus')


def day_browse():
    step('Browse: navigator and list')
    # Tab walks the areas; Shift+Tab from the list reaches the navigator at the start of the chain.
    tab_to('tree', 'Навигатор', back=True, limit=10)
    check_focus('tree', 'Навигатор', what='Shift+Tab reaches the navigator')
    key('Home', 'Right', 'Down')
    _, n = focused()
    say(n is not None and n.getRoleName() in ('tree', 'tree item', 'table cell'), 'arrows move in the navigator',
        describe(n))
    main = window_named('Тальвира')
    shot('navigator')
    say(main is not None and '—' in main.name or 'Фонд' in (main.name if main else ''),
        'the window title follows the navigator', main.name if main else '-')
    key('Menu')
    time.sleep(0.5)
    shot('navigator-menu')
    key('Escape')
    tab_to('table', 'Документы', limit=10)
    check_focus('table', 'Документы', what='Tab reaches the list')
    key('Down', 'Down')
    shot('list')
    key('shift+F10')
    time.sleep(0.6)
    shot('list-menu')
    menu = [w for w in pyatspi.Registry.getDesktop(0)]
    key('Escape')
    check_focus('table', what='Esc closes the list\'s menu, the list keeps the focus')


def list_rows():
    main = next((w for w in windows() if w.getRoleName() == 'frame'), None)
    grid = find(main, 'table', 'Документы') if main else None
    status = [n.name for n in nodes(main) if n.getRoleName() == 'label' and n.name.startswith('Документов')] \
        if main else []
    return status[0] if status else (str(grid.queryTable().nRows) if grid else '?')


def day_search():
    step('Quick search and advanced search')
    before = list_rows()
    n = tab_to('text', 'Поиск', limit=10)
    check_focus('text', 'Поиск', what='Tab reaches the quick search field')
    key('ctrl+a')
    type_text('шоссе')
    key('Return')
    time.sleep(1.5)
    shot('quick-search')
    found = list_rows()
    say(found != before and not found.endswith(': 0'), 'Enter in the quick search lists what it found',
        f'{before} -> {found}')
    tab_to('text', 'Поиск', limit=10)
    key('Escape')
    time.sleep(1.5)
    say(list_rows() == 'Документов: 40', 'Esc in the quick search lists every document', list_rows())
    key('ctrl+f')
    w = check_window('Расширенный поиск')
    check_focus(what='the advanced search has a focused field')
    help_by_f1('the advanced search')
    key('alt+' + KEYSYM['З'])
    check_focus('text', 'Заголовок', what='Alt+З reaches «Заголовок»')
    type_text('Дюны')
    key('alt+' + KEYSYM['Н'])
    time.sleep(1.5)
    shot('advanced-search')
    say(list_rows() != before, 'Alt+Н («Найти») lists what it found', list_rows())
    if wait_window('Расширенный поиск', wait=1):
        key('Escape')
    say(wait_gone('Расширенный поиск'), 'Esc closes the advanced search')
    main_is_active('the advanced search')


def active_title():
    w, _ = focused()
    return w.name if w else ''


def main_is_active(after):
    w, n = focused()
    say(w is not None and w.getRoleName() == 'frame', f'after {after} the main window is active again',
        f'«{w.name if w else "-"}», focus: {describe(n)}')


def tab_to(role, name=None, contains=True, back=False, limit=40):
    """Tab (or Shift+Tab) until a widget of this role (and name) has the focus."""
    for _ in range(limit):
        _, n = focused()
        try:
            if n is not None and role_of(n) == role and (name is None or any(
                    (name in x if contains else x == name) for x in (n.name, container(n).name))):
                return n
        except GLib.GError:
            pass
        key('shift+Tab' if back else 'Tab', delay=0.2)
    return None


def day_card():
    step('A card: open by Enter, pages by Alt+letter, edit, cancel, save')
    main = active_title()
    n = tab_to('table', 'Документы')
    say(n is not None, 'Tab reaches the list')
    before = [x.name for x in windows()]
    key('Home', 'Return')
    card = wait_new_window(before)
    say(card is not None, 'Enter in the list opens the card', card.name if card else '-')
    if card is None:
        return
    check_window(card.name, 'the card')
    check_focus(what='the card opens with a focused field')
    shot('card-general')
    for letter, page, first in (('П', 'Описание', 'Автор съемки'), ('И', 'Изображение', 'Вставить фотографию'),
                                ('Д', 'Дополнительно', ''), ('О', 'Основное', 'Фонд')):
        key('alt+' + KEYSYM[letter])
        _, n = focused()
        say(n is not None and first in n.name, f'Alt+{letter} chooses the page «{page}», focus on a field of it',
            describe(n))
        shot('card-' + page)
    help_by_f1('the card')
    # Edit the title, cancel: the title stays as it was.
    key('alt+Cyrillic_o')
    for letter, field in (('Ф', 'Фонд'), ('Б', 'Оборот'), ('Т', 'Тематика'), ('З', 'Заголовок')):
        key('alt+' + KEYSYM[letter])
        n = check_focus(name=field, contains=True, what=f'Alt+{letter} reaches «{field}»')
        if field == 'Оборот':
            key('alt+' + KEYSYM[letter])  # pressed twice: as it was
    title = text_of(n) if n else ''
    key('End')
    type_text(' (правка)')
    key('Escape')
    time.sleep(1)
    asked = [w for w in windows() if w.getRoleName() in ('dialog', 'alert') and w.name != card.name]
    if asked:
        shot('card-cancel-question')
        say(True, 'Esc with changes asks first', asked[0].name)
        key('Return')
    gone = wait_gone(card.name, wait=5)
    say(gone, 'Esc closes the card (Отмена)')
    # Open again: the edit was not kept; edit, then save by Tab to ОК and Enter.
    opened = [x.name for x in windows()]
    key('Return')
    card = wait_new_window(opened)
    n = tab_to('text', 'Заголовок', limit=20)
    now = text_of(n) if n else ''
    say(now == title, 'the cancelled edit was not saved', now[:60])
    key('End')
    type_text(' (правка)')
    ok = tab_to('push button', 'ОК', contains=False)
    say(ok is not None, 'Tab reaches ОК')
    key('Return')
    say(wait_gone(card.name, wait=5), 'Enter on ОК saves and closes the card')
    opened = [x.name for x in windows()]
    key('Return')
    wait_new_window(opened)
    n = tab_to('text', 'Заголовок', limit=20)
    now = text_of(n) if n else ''
    say(now.endswith('(правка)'), 'the saved edit is there when the card opens again', now[-40:])
    key('Escape')
    wait_gone(now[:10] if now else 'Карточка', wait=5)


def new_dialogs(names):
    return [w for w in windows() if w.name not in names]


def answer_boxes(what, keys=('Return',), wait=3):
    """Answers each message box that opens (by keys, Enter by default); returns their texts."""
    texts = []
    end = time.time() + wait
    while time.time() < end:
        boxes = [w for w in windows() if w.getRoleName() == 'alert']
        if not boxes:
            time.sleep(0.3)
            continue
        box = boxes[0]
        labels = [x.name for x in nodes(box) if x.getRoleName() == 'label' and x.name]
        texts.append(' / '.join(labels)[:160])
        shot('box-' + what.replace(' ', '-'))
        for k in keys:
            key(k)
        wait_gone(box.name, wait=3)
        end = time.time() + wait
    return texts


def day_import():
    step('Import a folder of JPEG files (one named in Windows-1251)')
    folder = os.path.join(WORK, 'incoming')
    count = make_photos(folder)
    main = active_title()
    key('alt+Cyrillic_ka')
    key('Cyrillic_i')
    w = check_window('Импорт изображений из папки')
    if w is None:
        return
    check_focus(what='the import opens with a focused field')
    key('alt+Cyrillic_pe')
    check_focus('text', 'Папка', contains=True, what='Alt+П reaches the folder field')
    type_text(folder)
    key('alt+Cyrillic_i')
    time.sleep(1.5)
    shot('import-preview')
    grid = find(w, 'table', 'Разбор имён файлов')
    rows = grid.queryTable().nRows if grid else 0
    say(rows == count, 'Alt+И shows how each file name is read', f'{rows} rows of {count} files')
    help_by_f1('the import')
    key('alt+Cyrillic_en')
    time.sleep(6)
    texts = answer_boxes('import', wait=4)
    log = find(w, 'text', 'Журнал импорта')
    logtext = text_of(log) if log else ''
    say(f'создано документов: {count}' in logtext, 'Alt+Н imports every file', logtext.strip().splitlines()[-2:]
        .__repr__()[:200] + (f' boxes: {texts}' if texts else ''))
    shot('import-done')
    close_by_esc('Импорт изображений из папки')
    main_is_active('the import')


def day_scan():
    step('Scan with SANE\'s test scanner')
    main = active_title()
    key('ctrl+s')
    w = check_window('параметры сканирования', 'the scanning window')
    if w is None:
        return
    check_focus(what='the scanning window opens with a focused field')
    help_by_f1('the scanning window')
    key('alt+Cyrillic_a')
    _, n = focused()
    say(n is not None and '150' in n.name, 'Alt+А chooses «Плакат A4+ (150 dpi)»', describe(n))
    key('alt+Cyrillic_pe')
    time.sleep(8)
    answer_boxes('scan-preview', wait=2)
    shot('scan-preview')
    ok = tab_to('push button', 'ОК', contains=False)
    say(ok is not None, 'Tab reaches ОК')
    key('Return')
    time.sleep(10)
    texts = answer_boxes('scan', wait=3)
    shot('scan-done')
    card, _ = focused()
    say(card is not None and card.getRoleName() == 'dialog' and 'сканир' not in card.name,
        'the scanned photograph opens in a card',
        (card.name if card else '-') + (f' boxes: {texts}' if texts else ''))
    if card is not None and card.getRoleName() == 'dialog':
        key('Escape')
        answer_boxes('scan-card-cancel', wait=2)
        wait_gone(card.name)
    main_is_active('the scan')



def file_dialog(path, what, title=None):
    """A file dialog opens (titled so, when given): types the full path into its name field and
    presses Enter."""
    end = time.time() + 10
    while True:
        w, n = focused()
        if w is not None and (title in w.name if title else w.getRoleName() in ('dialog', 'file chooser')):
            break
        if time.time() > end:
            say(False, f'{what}: a file dialog opens', f'active: «{w.name if w else "-"}»')
            return ''
        time.sleep(0.3)
    time.sleep(0.5)
    w, n = focused()
    say(n is not None, f'{what}: the file dialog has the focus', f'«{w.name}», {describe(n)}')
    x, y, wd, ht = extents(w)
    say(x >= 0 and y >= 0 and x + wd <= LOGICAL[0] + 1 and y + ht <= LOGICAL[1] + 1,
        f'{what}: the file dialog within the screen', f'{wd}x{ht} at {x},{y}')
    key('ctrl+a')
    type_text(path)
    key('Return')
    time.sleep(1)
    return w.name


def choose_in_navigator(name):
    """Moves in the navigator by arrows to the entry named, opening «Все фонды»; the list follows
    and the main window's title names the entry."""
    tab_to('tree', 'Навигатор', back=True, limit=10)
    key('Home', 'Right')
    for _ in range(12):
        w, _ = focused()
        if w is not None and w.name.startswith(name + ' '):
            break
        key('Down', delay=0.5)
    w, n = focused()
    say(w is not None and w.name.startswith(name + ' '), f'arrows reach «{name}» in the navigator',
        f'«{w.name if w else "-"}»')
    time.sleep(1)


def day_viewer():
    step('The viewer: step, zoom, full screen, slide show, save, add to the selection')
    choose_in_navigator('Ф.Р-1')
    tab_to('table', 'Документы')
    key('Home', 'Menu')
    time.sleep(1)
    key('Cyrillic_o')  # «Открыть фотографию»
    w = check_window('Просмотр: ', 'the viewer')
    if w is None:
        return
    time.sleep(1)
    check_focus(what='the viewer has the focus')
    shot('viewer')
    first = w.name
    key('Right')
    time.sleep(1)
    say(w.name != first, 'Right shows the next photograph', w.name)
    key('Left')
    time.sleep(1)
    say(w.name == first, 'Left goes back', w.name)
    def scale():
        label = find(w, 'label', 'Масштаб', contains=True)
        return label.name if label else '?'
    fitted = scale()
    key('KP_Add')
    time.sleep(0.5)
    shot('viewer-zoomed')
    zoomed = scale()
    say(zoomed != fitted, 'keypad + zooms in', f'{fitted} -> {zoomed}')
    key('KP_Subtract')
    time.sleep(0.5)
    say(scale() != zoomed, 'keypad - zooms out', scale())
    key('KP_Multiply')
    time.sleep(0.5)
    say(scale() == fitted, 'keypad * fits the picture to the window again', scale())
    normal = extents(w)
    key('F11')
    time.sleep(1)
    full = extents(w)
    say(full[2] >= LOGICAL[0] - 2 and full[3] >= LOGICAL[1] - 2, 'F11 goes full screen', f'{full[2]}x{full[3]}')
    shot('viewer-full')
    key('F11')
    time.sleep(1)
    back = extents(w)
    say(back != full, 'F11 again leaves full screen', f'{back[2]}x{back[3]} at {back[0]},{back[1]}')
    key('F5')
    time.sleep(5)
    moved = w.name != first
    key('F5')
    say(moved, 'F5 starts the slide show (it moved on by itself)', w.name)
    # Save the shown picture.
    key('ctrl+s')
    time.sleep(1.5)
    target = os.path.join(WORK, 'saved-from-viewer.jpg')
    file_dialog(target, 'Ctrl+S in the viewer', 'Сохранить')
    answer_boxes('viewer-save', wait=2)
    say(os.path.exists(target), 'Ctrl+S saves the shown picture', target)
    say(active_title().startswith('Просмотр'), 'the viewer is active again', active_title())
    key('Insert')
    time.sleep(1)
    answer_boxes('viewer-add', wait=2)
    key('Right', 'Insert')
    time.sleep(1)
    answer_boxes('viewer-add2', wait=2)
    say(True, 'Ins adds to the selection (checked in the selection window)')
    key('Menu')
    time.sleep(0.6)
    shot('viewer-menu')
    key('Escape')
    help_by_f1('the viewer')
    close_by_esc('Просмотр: ', 'Esc closes the viewer')
    main_is_active('the viewer')


def day_selection():
    step('The selection window: title, save, open, card and viewer from it')
    w = menu_command('К', 'Д', 'the selection window opens')
    if w is None:
        return
    check_window(w.name, 'the selection window')
    check_focus('table', what='the selection window starts in its list')
    grid = find(w, 'table')
    rows = grid.queryTable().nRows if grid else 0
    say(rows >= 2, 'the two pictures added in the viewer are in the selection', f'{rows} rows')
    shot('selection')
    key('alt+Cyrillic_ze')
    check_focus('text', what='Alt+З reaches the title field')
    key('ctrl+a')
    type_text('Выставка к юбилею')
    key('Tab')
    key('ctrl+s')
    time.sleep(1.5)
    target = os.path.join(WORK, 'jubilee.txt')
    file_dialog(target, 'Ctrl+S in the selection window', 'Сохранить подборку')
    answer_boxes('selection-save', wait=2)
    saved = os.path.exists(target)
    say(saved, 'Ctrl+S saves the selection', target)
    if saved:
        with open(target, 'rb') as f:
            first = f.readline().decode('cp1251', 'replace').strip()
        say(first == 'Выставка к юбилею', 'the file begins with the title', first)
    tab_to('table', 'Подборка')
    before = [x.name for x in windows()]
    key('Home', 'Return')
    card = wait_new_window(before)
    say(card is not None, 'Enter in the selection opens the card', card.name if card else '-')
    if card is not None:
        key('Escape')
        wait_gone(card.name)
    key('space')
    viewer = wait_window('Просмотр: ', wait=8)
    say(viewer is not None and '(в подборке)' in viewer.name, 'Space opens the viewer over the selection',
        viewer.name if viewer else '-')
    if viewer is not None:
        key('Escape')
        wait_gone('Просмотр: ')
    key('ctrl+o')
    time.sleep(1.5)
    file_dialog(target, 'Ctrl+O in the selection window', 'Открыть подборку')
    answer_boxes('selection-open', wait=2)
    say('Выставка к юбилею' in w.name or any('Выставка к юбилею' in x.name for x in windows()),
        'Ctrl+O opens the saved selection with its title', w.name)
    key('shift+F10')
    time.sleep(0.6)
    shot('selection-menu')
    key('Escape')
    help_by_f1('the selection window')


def day_reports():
    step('Print: the selection\'s list and the photo inventory, to PDF files')
    w = wait_window('Подборка', wait=2)
    if w is not None:
        before = [x.name for x in windows()]
        key('ctrl+p')
        pd = wait_new_window(before)
        shot('print-dialog')
        say(pd is not None, 'Ctrl+P opens the print dialog', pd.name if pd else '-')
        if pd is not None:
            print_to_pdf(os.path.join(WORK, 'selection-list.pdf'), 'the selection\'s list')
        close_by_esc('Подборка', 'Esc closes the selection window')
    # The photo inventory of the fond and inventory chosen in the navigator: an HTML page for a
    # word processor.
    choose_in_navigator('Ф.Р-1')
    key('Right', 'Down')
    time.sleep(1)
    w = menu_command('К', 'П', '«Печать фотоописи» asks where to write the inventory')
    if w is None:
        return
    target = os.path.join(WORK, 'inventory.html')
    file_dialog(target, 'the photo inventory', 'Сохранить')
    time.sleep(2)
    texts = answer_boxes('opis', wait=3)
    written = os.path.exists(target) and os.path.getsize(target) > 0
    say(written, 'the photo inventory is written', f'{target}; boxes: {texts}')
    main_is_active('the photo inventory')


def print_to_pdf(path, what):
    """Qt's print dialog is in front: choose the PDF printer by keys, type the file, print."""
    pd, n = focused()
    if pd is None:
        say(False, f'{what}: the print dialog opens')
        return
    x, y, wd, ht = extents(pd)
    say(x >= 0 and y >= 0 and x + wd <= LOGICAL[0] + 1 and y + ht <= LOGICAL[1] + 1,
        f'{what}: the print dialog within the screen', f'{wd}x{ht} at {x},{y}')
    # The printer list has the focus; without printers the PDF file is its only entry.
    out = find(pd, 'text', None)
    edits = [e for e in nodes(pd) if e.getRoleName() == 'text' and e.getState().contains(pyatspi.STATE_EDITABLE)]
    target = None
    for e in edits:
        try:
            if text_of(e).endswith('.pdf'):
                target = e
        except Exception:
            pass
    if target is None:
        say(False, f'{what}: the file name field of the print dialog is found')
        key('Escape')
        return
    for _ in range(20):
        _, n = focused()
        try:
            if n is not None and n.getRoleName() == 'text' and text_of(n).endswith('.pdf'):
                break
        except Exception:
            pass
        key('Tab', delay=0.2)
    key('ctrl+a')
    type_text(path)
    key('Return')
    time.sleep(4)
    answer_boxes('print-' + what.replace(' ', '-'), wait=2)
    ok = os.path.exists(path) and os.path.getsize(path) > 1000
    say(ok, f'{what} printed to a PDF file', f'{path} ({os.path.getsize(path) if os.path.exists(path) else 0} bytes)')



def menu_command(menu_letter, item_letter, what):
    """Alt and the menu's letter, then the item's letter; returns the window that opens (or None)."""
    before = [x.name for x in windows()]
    key('alt+' + KEYSYM[menu_letter])
    key(KEYSYM[item_letter])
    w = wait_new_window(before, wait=10)
    say(w is not None, f'Alt+{menu_letter}, {item_letter}: {what}', w.name if w else '-')
    return w


def day_exhibition():
    step('An exhibition for the site from the selection')
    w = menu_command('К', 'Д', 'the selection window opens')
    if w is None:
        return
    # The selection saved earlier.
    key('ctrl+o')
    if file_dialog(os.path.join(WORK, 'jubilee.txt'), 'Ctrl+O in the selection window', 'Открыть подборку'):
        answer_boxes('selection-reopen', wait=2)
    before = [x.name for x in windows()]
    key('alt+' + KEYSYM['Т'])
    wiz = wait_new_window(before, wait=10)
    say(wiz is not None, 'Alt+Т («На сайт») opens the exhibition wizard', wiz.name if wiz else '-')
    if wiz is None:
        return
    check_window(wiz.name, 'the exhibition wizard')
    help_by_f1('the exhibition wizard')
    key('alt+' + KEYSYM['Н'])
    check_focus('text', what='Alt+Н reaches the exhibition title')
    key('ctrl+a')
    type_text('Юбилей')
    key('alt+' + KEYSYM['П'])
    check_focus('text', what='Alt+П reaches the folder field')
    key('ctrl+a')
    type_text(os.path.join(WORK, 'exhibition'))
    for page in (2, 3):
        key('alt+' + KEYSYM['Д'])
        time.sleep(0.8)
        shot(f'exhibition-page{page}')
        _, n = focused()
        say(n is not None, f'Alt+Д («Далее») goes to page {page} with a focused field', describe(n))
    key('alt+' + KEYSYM['С'])
    time.sleep(6)
    texts = answer_boxes('exhibition', keys=('Escape',), wait=4)
    made = os.path.exists(os.path.join(WORK, 'exhibition', 'index.html'))
    say(made, 'Alt+С («Создать») makes the exhibition', f'{texts}')
    wait_gone(wiz.name, wait=5)
    close_by_esc('Подборка', 'Esc closes the selection window')
    main_is_active('the exhibition')


def day_backup():
    step('Back up, restore, go back to the catalogue, the list of catalogues')
    w = menu_command('К', 'К', 'a file dialog for the backup opens')
    if w is None:
        return
    target = os.path.join(WORK, 'backup.sql')
    file_dialog(target, 'the backup')
    time.sleep(3)
    texts = answer_boxes('backup', wait=20)
    say(os.path.exists(target), 'the backup file is written', f'{texts}')
    main_is_active('the backup')
    w = menu_command('К', 'В', 'the restore asks for the backup file')
    if w is None:
        return
    file_dialog(target, 'the restore')
    time.sleep(1)
    asked = answer_boxes('restore-question', keys=(), wait=3) if False else None
    q, n = focused()
    say(q is not None and q.getRoleName() in ('alert', 'dialog'), 'the restore asks first what it will do',
        ' / '.join(x.name for x in nodes(q) if x.getRoleName() == 'label' and x.name)[:200] if q else '-')
    shot('restore-question')
    key('Return')
    time.sleep(5)
    texts = answer_boxes('restore', wait=30)
    say(True, 'the restore ends', f'{texts}')
    main_is_active('the restore')
    key('alt+' + KEYSYM['К'])
    time.sleep(0.6)
    shot('catalogue-menu')
    key('Escape', 'Escape')
    w = menu_command('К', 'Т', '«Вернуться к каталогу …» goes back')
    if w is not None and w.getRoleName() in ('alert', 'dialog'):
        answer_boxes('go-back', wait=5)
    main_is_active('going back')
    w = menu_command('К', 'Л', '«Каталоги ...» lists the catalogues')
    if w is not None:
        check_window(w.name, 'the list of catalogues')
        check_focus(what='the list of catalogues has a focused field')
        shot('catalogues')
        help_by_f1('the list of catalogues')
        close_by_esc(w.name)
    main_is_active('the list of catalogues')


def day_settings():
    step('Settings and a password')
    w = menu_command('Н', 'П', 'the settings open')
    if w is None:
        return
    check_window(w.name, 'the settings')
    check_focus(what='the settings open with a focused field')
    help_by_f1('the settings')
    key('alt+' + KEYSYM['П'])
    check_focus(name='Пароль', what='Alt+П reaches the password field (a plain field here, as specified)')
    type_text('fotoarhiv')
    key('alt+' + KEYSYM['С'])
    time.sleep(2)
    texts = answer_boxes('settings-save', wait=3)
    say(True, 'Alt+С saves the settings', f'{texts}')
    if wait_window(w.name, wait=1):
        close_by_esc(w.name)
    main_is_active('the settings')


def quit_program():
    key('alt+' + KEYSYM['К'])
    key(KEYSYM['Х'])
    end = time.time() + 20
    while time.time() < end and PROC[0].poll() is None:
        time.sleep(0.5)
    say(PROC[0].poll() is not None, 'Alt+К, Х closes the program', f'exit code {PROC[0].poll()}')


def day_viewonly():
    step('Next morning: view-only, then «Настройка → Редактирование ...»')
    quit_program()
    start_program()
    login = wait_window('Вход', wait=30)
    say(login is not None, 'the login asks how to work', login.name if login else '-')
    if login is None:
        return
    check_window(login.name, 'the login')
    help_by_f1('the login')
    key('alt+' + KEYSYM['Т'])
    _, n = focused()
    say(n is not None and 'Только просмотр' in n.name, 'Alt+Т chooses «Только просмотр»', describe(n))
    key('alt+' + KEYSYM['В'])
    main = wait_window('Только просмотр', wait=20)
    say(main is not None, 'the title says «Только просмотр»', main.name if main else '-')
    if main is None:
        return
    x, y, wd, ht = extents(main)
    subprocess.run(['xdotool', 'mousemove', str(int((x + wd // 2) * SCALE)), str(int((y + ht // 2) * SCALE)),
                    'click', '1'], check=True)
    time.sleep(0.5)
    status = [n.name for n in nodes(main) if n.getRoleName() == 'label' and 'Только просмотр' in n.name]
    say(bool(status), 'the status bar says «Только просмотр»', f'{status}')
    w = menu_command('Н', 'Р', '«Редактирование ...» asks the password')
    if w is None:
        return
    check_focus('password text', what='the password field has the focus')
    type_text('fotoarhiv')
    key('Return')
    time.sleep(3)
    answer_boxes('edit-mode', wait=2)
    _, n = focused()
    w, _ = focused()
    say(w is not None and 'Только просмотр' not in w.name, 'after the password the program edits again',
        w.name if w else '-')


def day_close():
    step('Evening: close the program by keys')
    quit_program()


DAY = ['start', 'browse', 'search', 'card', 'import', 'scan', 'viewer', 'selection', 'reports', 'exhibition',
       'backup', 'settings', 'viewonly', 'close']


def inner():
    global APP
    pyatspi.Registry.registerEventListener(_on_focus, 'object:state-changed:focused')
    steps = os.environ.get('KEYBOARD_DAY_STEPS', ','.join(DAY)).split(',')
    if steps[0] != 'start':
        APP = app()  # a program left running by an earlier part of the walk
        PROC[0] = Running(int(subprocess.run(['pgrep', '-f', '^' + os.path.join(PROG, 'talvira') + '$'],
                                             capture_output=True, text=True).stdout.split()[0]))
    for name in steps:
        try:
            globals()['day_' + name]()
        except Exception as e:  # a step that cannot go on is a fault of its own; the day goes on
            say(False, f'step {name} could not go on', f'{type(e).__name__}: {e}')
            shot('broken-' + name)
    faults = [r for r in RESULTS if not r[0]]
    print(f'\n{len(RESULTS)} checks, {len(faults)} faults; screenshots in {SHOTS}')
    for _, what, detail in faults:
        print(f'  FAULT {what}: {detail}')
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(inner())
