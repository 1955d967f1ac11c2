#!/usr/bin/python3
"""The Debian package and the tarball, installed and used as a user does.

- Both are built from the Release build (`cmake --build BUILD --target package`), carry the same
  files, name the project's version, and lintian finds no error or warning in the package.
- The package is installed into this machine with dpkg -i (CI runs as root), used, and removed
  with dpkg -r; removing it leaves none of its files. JUCE's LV2 and VST3 scans, lv2ls/lv2info and
  jalv find and run the copies in /usr/lib/lv2 and /usr/lib/vst3, the Standalone starts and quits,
  basalt-render runs, and the factory presets and the manual are where the plug-in looks.
- The tarball's install.sh puts the same plug-ins into a scratch home's ~/.lv2 and ~/.vst3 (and
  with --system into /usr/local and /opt) where the same checks find them; uninstall.sh returns
  the home, or the machine, to exactly what it was, keeping only a preset the user changed.
- With the package and a per-user copy installed at once, basalt-host refuses the shadowed copy
  and names both folders.

The machine is returned to what it was whatever fails: the package is removed in a cleanup, and
files of the product that were there before (scripts/main.sh installs the factory presets and the
manual into /opt as well) are set aside for the run and put back. A run that was killed half-way
leaves a note in the work folder, and the next run first undoes it.

Every check runs the installed files, never the build's. Xvfb comes from the wrapper the test
runs under (tests/gui/with_xvfb.sh).
"""

import argparse
import contextlib
import ctypes
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import time
import unittest
import urllib.parse

import numpy

ARGS = None
HOSTS = None  # tests/host/test_hosts.py: the real-host helpers (basalt-host, jalv under JACK)
PACKAGE = "basalt-power-amp"
URI = "https://velmor.audio/plugins/BasaltPowerAmp"
VST3 = "Basalt Power Amp.vst3"
LV2 = "Basalt Power Amp.lv2"
# The product's own folders in the common data folder, which scripts/main.sh fills as well.
COMMON = "/opt/Application Support/Velmor"
PRODUCT_DATA = [f"{COMMON}/Default Presets/BasaltPowerAmp", f"{COMMON}/User Manuals/BasaltPowerAmp Manual.pdf"]


def run(cmd, timeout=300, **kwargs):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout, **kwargs)


def checked(cmd, timeout=300, **kwargs):
    result = run(cmd, timeout=timeout, **kwargs)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} exited with {result.returncode}:\n{result.stdout}\n{result.stderr}")
    return result


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def describe(path):
    """What a listing records of one path: kind, mode, owner, and a file's size and content."""
    st = os.lstat(path)
    if stat.S_ISDIR(st.st_mode):
        return ("dir", stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid)
    if stat.S_ISLNK(st.st_mode):
        return ("link", os.readlink(path))
    return ("file", stat.S_IMODE(st.st_mode), st.st_uid, st.st_gid, st.st_size, sha256(path))


def listing_of_paths(paths):
    """Each of the paths that exists, described."""
    return {path: describe(path) for path in paths if os.path.lexists(path)}


def listing_of_tree(root, relative=False):
    """Every path below root (root included), described; keys relative to root on request."""
    found = {}
    if not os.path.lexists(root):
        return found
    found["." if relative else root] = describe(root)
    for folder, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, root) if relative else path] = describe(path)
    return found


def difference(before, after):
    """A readable account of what changed between two listings."""
    lines = [f"  gone:    {p}" for p in sorted(before.keys() - after.keys())]
    lines += [f"  new:     {p}" for p in sorted(after.keys() - before.keys())]
    lines += [f"  changed: {p}: {before[p]} -> {after[p]}" for p in sorted(before.keys() & after.keys())
              if before[p] != after[p]]
    return "\n".join(lines)


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def package_installed():
    result = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    return result.returncode == 0 and "install ok installed" in result.stdout


class SetAside:
    """Moves the product's files that are on the machine before a run (a developer's own
    installation) out of the way, and puts them back exactly as they were. The folder it keeps
    them in survives a killed run, so the next run can put them back."""

    def __init__(self, name, paths):
        self.store = os.path.join(ARGS.work, f"set-aside-{name}")
        self.paths = paths

    def move_away(self):
        if os.path.isdir(self.store):
            raise AssertionError(f"{self.store} still holds files of an earlier run: restore() them first")
        for path in self.paths:
            if os.path.lexists(path):
                target = self.store + path
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.move(path, target)

    def restore(self):
        if not os.path.isdir(self.store):
            return
        for path in self.paths:
            kept = self.store + path
            if os.path.lexists(kept):
                # Whatever a failed run left in its place goes; the owner's copy comes back.
                if os.path.isdir(path) and not os.path.islink(path):
                    shutil.rmtree(path)
                elif os.path.lexists(path):
                    os.remove(path)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                shutil.move(kept, path)
        shutil.rmtree(self.store)


class MachineRun:
    """A change to the machine that must not outlive the test: undo() takes it back (and may run
    any number of times). A note in the work folder marks a run in progress, so that a run killed
    half-way is undone by the next one before it starts."""

    def __init__(self, name, undo):
        self.note = os.path.join(ARGS.work, f"{name}-in-progress")
        self.undo_change = undo

    def begin(self, test):
        if os.path.exists(self.note):
            print(f"\nundoing an interrupted run ({self.note})", file=sys.stderr)
            self.end()
        with open(self.note, "w", encoding="utf-8") as f:
            f.write("the package test changed the machine; the next run undoes it\n")
        test.addCleanup(self.end)

    def end(self):
        self.undo_change()
        if os.path.exists(self.note):
            os.remove(self.note)


def write_null_sound_card(home):
    """The Standalone opens the default ALSA device; a machine without sound hardware gets a null
    one, so that the audio callbacks run."""
    with open(os.path.join(home, ".asoundrc"), "w", encoding="utf-8") as f:
        f.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n")


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def ask_window_to_close(window):
    """Sends the window the WM_DELETE_WINDOW message a window manager sends when its close button
    is clicked (there is no window manager under Xvfb)."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        event = XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


class Installed:
    """Where one installation put the plug-ins and programs, and the home its checks run with."""

    def __init__(self, vst3_dir, lv2_dir, bin_dir, home):
        self.vst3 = os.path.join(vst3_dir, VST3)
        self.lv2 = os.path.join(lv2_dir, LV2)
        self.bin_dir = bin_dir
        self.home = home

    def env(self):
        env = dict(os.environ)
        env["HOME"] = self.home
        env.pop("LV2_PATH", None)
        return env


class InstallationChecks:
    """What a user does with an installation, run against one (a mix-in of the test classes)."""

    def check_lv2_tools_find_it(self, where):
        listed = run(["lv2ls"], env=where.env())
        self.assertIn(URI, listed.stdout.split(), listed.stderr)
        info = checked(["lv2info", URI], env=where.env())
        bundle = re.search(r"Bundle:\s+(\S+)", info.stdout).group(1)
        self.assertEqual(urllib.parse.unquote(urllib.parse.urlparse(bundle).path).rstrip("/"), where.lv2)

    def check_juce_hosts_find_it(self, where):
        """JUCE's VST3 scan of its default folders (~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3)
        lists the installed bundle; both formats load and report the project's version."""
        scan = checked([ARGS.host, "vst3-list"], env=where.env())
        found = [line.split(": ", 1)[1] for line in scan.stdout.splitlines() if line.startswith("plugin ")]
        self.assertIn(f"{where.vst3} | Basalt Power Amp", found)
        for bundle in (where.vst3, where.lv2):
            with self.subTest(bundle=bundle):
                facts = dict(line.split(": ", 1) for line in checked([ARGS.host, "info", bundle], env=where.env())
                             .stdout.splitlines() if ": " in line)
                self.assertEqual((facts["name"], facts["manufacturer"], facts["bundle"]),
                                 ("Basalt Power Amp", "Velmor", bundle))
                if bundle.endswith(".vst3"):
                    self.assertEqual(facts["version"], ARGS.version)

    def check_jalv_plays_it(self, where):
        """jalv, under the host tests' JACK dummy server, runs the installed LV2 bundle on bursts of
        a 440 Hz tone: what comes out is that tone (the strongest frequency of the recording),
        audible (peaks above -40 dBFS), not silence or noise."""
        HOSTS.ARGS = argparse.Namespace(lv2=where.lv2, work=os.path.join(ARGS.work, "jalv"), host=ARGS.host)
        os.makedirs(HOSTS.ARGS.work, exist_ok=True)
        saved_home = os.environ["HOME"]
        os.environ["HOME"] = where.home
        HOSTS.Jalv.setUpClass()
        try:
            jalv = HOSTS.Jalv("test_jalv_lists_six_controls")
            rate, samples = jalv.render(440, [])
            self.assertTrue(numpy.all(numpy.isfinite(samples)))
            self.assertGreater(numpy.max(numpy.abs(samples)), 0.01)
            spectrum = numpy.abs(numpy.fft.rfft(samples * numpy.hanning(len(samples))))
            strongest = numpy.fft.rfftfreq(len(samples), 1.0 / rate)[numpy.argmax(spectrum)]
            self.assertAlmostEqual(strongest, 440.0, delta=5.0)
        finally:
            HOSTS.Jalv.tearDownClass()
            os.environ["HOME"] = saved_home

    def check_standalone_starts_and_quits(self, where):
        """The Standalone opens its window, and closing the window ends it with exit status 0. It
        runs with a home of its own: it writes its settings there."""
        program = os.path.join(where.bin_dir, PACKAGE)
        home = fresh_folder(os.path.join(ARGS.work, "standalone-home"))
        write_null_sound_card(home)
        env = dict(os.environ, HOME=home)
        log_path = os.path.join(ARGS.work, "standalone.log")
        with open(log_path, "w", encoding="utf-8") as log:
            app = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        try:
            window = None
            deadline = time.monotonic() + 60
            while window is None and time.monotonic() < deadline and app.poll() is None:
                # The display is the wrapper's own: the application's is the only window of its name.
                found = run(["xdotool", "search", "--onlyvisible", "--name", "^Basalt Power Amp$"])
                if found.stdout.split():
                    window = int(found.stdout.split()[0])
                else:
                    time.sleep(0.25)
            with open(log_path, encoding="utf-8", errors="replace") as log:
                self.assertIsNotNone(window, f"no window (exit status {app.poll()}):\n{log.read()}")
            ask_window_to_close(window)
            status = app.wait(timeout=60)
            with open(log_path, encoding="utf-8", errors="replace") as log:
                self.assertEqual(status, 0, log.read())
        finally:
            if app.poll() is None:
                app.kill()
                app.wait()

    def check_basalt_render_runs(self, where):
        result = checked([os.path.join(where.bin_dir, "basalt-render"), "--version"], env=where.env())
        self.assertEqual(result.stdout.strip(), f"basalt-render {ARGS.version} (Basalt Power Amp by Velmor)")

    def check_everything(self, where):
        for check in (self.check_lv2_tools_find_it, self.check_juce_hosts_find_it, self.check_jalv_plays_it,
                      self.check_standalone_starts_and_quits, self.check_basalt_render_runs):
            with self.subTest(check=check.__name__, where=where.lv2):
                check(where)


def setUpModule():
    """Builds both packages from the Release build. On the shared development machines CTest runs
    under the build lock (/tmp/basalt-build.lock): the test builds without taking it, since a second
    flock would wait for its own caller."""
    build = run([ARGS.cmake, "--build", ARGS.build_dir, "--target", "package"], timeout=1500)
    if build.returncode != 0:
        raise AssertionError(f"building the packages failed:\n{build.stdout[-4000:]}\n{build.stderr[-4000:]}")
    for artefact in (ARGS.deb, ARGS.tarball):
        if not os.path.isfile(artefact):
            raise AssertionError(f"the package build did not make {artefact}")
    # The package's files as dpkg -i puts them, and the tarball unpacked.
    global DEB_TREE, TARBALL_TREE
    DEB_TREE = fresh_folder(os.path.join(ARGS.work, "deb-tree"))
    checked(["dpkg-deb", "-x", ARGS.deb, DEB_TREE])
    unpacked = fresh_folder(os.path.join(ARGS.work, "tarball"))
    with tarfile.open(ARGS.tarball) as archive:
        archive.extractall(unpacked)
    TARBALL_TREE = os.path.join(unpacked, os.path.basename(ARGS.tarball)[:-len(".tar.xz")])


class Artefacts(unittest.TestCase):
    def test_lintian_finds_no_error_or_warning(self):
        self.assertIsNotNone(shutil.which("lintian"), "lintian is not installed")
        result = run(["lintian", "--info", "--display-info", ARGS.deb], timeout=600)
        print(f"\nlintian {os.path.basename(ARGS.deb)}:\n{result.stdout}", file=sys.stderr)
        tags = [line for line in result.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_control_fields(self):
        fields = {}
        for name in ("Package", "Version", "Architecture", "Section", "Depends", "Maintainer", "Description"):
            fields[name] = checked(["dpkg-deb", "-f", ARGS.deb, name]).stdout.strip()
        self.assertEqual((fields["Package"], fields["Version"], fields["Section"]), (PACKAGE, ARGS.version, "sound"))
        self.assertEqual(os.path.basename(ARGS.deb), f"{PACKAGE}_{ARGS.version}_{fields['Architecture']}.deb")
        self.assertEqual(os.path.basename(ARGS.tarball), f"{PACKAGE}-{ARGS.version}-linux-x86_64.tar.xz")
        # Depends names the package of every library the binaries load, and nothing linked in.
        depends = {entry.split()[0] for entry in fields["Depends"].split(", ")}
        binaries = [os.path.join(DEB_TREE, p) for p in (
            f"usr/lib/vst3/{VST3}/Contents/x86_64-linux/Basalt Power Amp.so", f"usr/lib/lv2/{LV2}/libBasalt Power Amp.so",
            f"usr/bin/{PACKAGE}", "usr/bin/basalt-render")]
        for binary in binaries:
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", checked(["readelf", "-d", "-W", binary]).stdout)
            for library in needed:
                owners = {line.split(":")[0] for line in checked(["dpkg", "-S", f"*/{library}"]).stdout.splitlines()}
                with self.subTest(binary=os.path.basename(binary), library=library):
                    self.assertTrue(owners & depends, f"{library} comes from {owners}; Depends: {sorted(depends)}")
        self.assertFalse([d for d in depends if re.search("fftw|flac|vorbis|ogg", d)], depends)

    def test_both_carry_the_same_files(self):
        deb = listing_of_tree(DEB_TREE, relative=True)
        tarball = listing_of_tree(os.path.join(TARBALL_TREE, "files"), relative=True)
        self.assertEqual(difference(deb, tarball), "")
        self.assertEqual(sorted(os.listdir(TARBALL_TREE)), ["README.txt", "files", "install.sh", "uninstall.sh"])

    def test_the_manual_page_says_what_the_help_says(self):
        """Every word of basalt-render --help, in its order, is in the manual page as man shows it
        (unhyphenated and on long lines, so that no word is broken)."""
        env = dict(os.environ, MANWIDTH="1000", MANROFFOPT="-rHY=0", HOME=os.path.join(ARGS.work, "man-home"))
        page = checked(["man", "-l", os.path.join(DEB_TREE, "usr/share/man/man1/basalt-render.1.gz")], env=env).stdout
        help_text = checked([os.path.join(DEB_TREE, "usr/bin/basalt-render"), "--help"], env=env).stdout

        def words(text):
            text = re.sub(".\x08", "", text)
            return re.sub("[\u2010\u2011\u2212]", "-", text).replace("\u2019", "'").split()

        page_words = iter(words(page))
        said = []
        for word in words(help_text):
            if word not in page_words:
                self.fail(f"the manual page lacks {word!r} after: {' '.join(said[-12:])}")
            said.append(word)
        self.assertGreater(len(said), 500)

    def test_release_documents_name_the_version(self):
        """The changelog's latest entry, the manual's version and every package name in the manual
        and the README are the project's version: a new version updates them all."""
        with open(os.path.join(ARGS.source_dir, "packaging", "changelog"), encoding="utf-8") as f:
            self.assertEqual(re.match(rf"{PACKAGE} \(([^)]+)\)", f.readline()).group(1), ARGS.version)
        for document in ("docs/manual/manual.md", "README.md"):
            with open(os.path.join(ARGS.source_dir, document), encoding="utf-8") as f:
                text = f.read()
            with self.subTest(document=document):
                named = re.findall(rf"{PACKAGE}[_-](\d+\.\d+\.\d+)[_-]", text)
                self.assertGreater(len(named), 1)
                self.assertEqual(set(named), {ARGS.version})
                if document.endswith("manual.md"):
                    self.assertIn(f"This manual is for version {ARGS.version}.", text)


def dpkg(*args):
    return checked(["dpkg", *args], timeout=600, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def needs_root(what):
    if os.geteuid() != 0:
        raise AssertionError(f"{what} needs root; CI runs as root")


class DebianPackage(unittest.TestCase, InstallationChecks):
    def setUp(self):
        needs_root("installing the package (dpkg -i)")
        self.set_aside = SetAside("deb", PRODUCT_DATA)
        self.run_in_progress = MachineRun("deb", self.remove_package)
        tree = listing_of_tree(DEB_TREE, relative=True)
        self.package_paths = sorted("/" + p for p in tree if p != ".")
        self.package_files = {"/" + p for p, what in tree.items() if what[0] != "dir"}

    def remove_package(self):
        if package_installed():
            dpkg("-r", PACKAGE)
        self.set_aside.restore()

    def test_install_use_and_remove(self):
        if package_installed() and not os.path.exists(self.run_in_progress.note):
            self.fail(f"{PACKAGE} is installed on this machine, not by this test: remove it (dpkg -r {PACKAGE}) "
                      "and run the test again")
        self.run_in_progress.begin(self)
        before = listing_of_paths(self.package_paths)
        self.set_aside.move_away()
        before_install = listing_of_paths(self.package_paths)

        dpkg("-i", ARGS.deb)
        status = checked(["dpkg-query", "-W", "-f=${Status} ${Version}", PACKAGE]).stdout
        self.assertEqual(status, f"install ok installed {ARGS.version}")
        home = fresh_folder(os.path.join(ARGS.work, "deb-home"))
        where = Installed("/usr/lib/vst3", "/usr/lib/lv2", "/usr/bin", home)
        self.check_everything(where)

        with self.subTest(check="factory presets and manual where the plug-in looks"):
            presets, manual = checked([ARGS.make_presets, "--locations"]).stdout.splitlines()
            self.assertEqual(listing_of_tree(presets, relative=True),
                             listing_of_tree(os.path.join(DEB_TREE, presets.lstrip("/")), relative=True))
            self.assertTrue(os.path.isfile(manual), manual)
            for preset_set in ("Ver.1.0.0", "All"):
                shipped = {p: d[-1] for p, d in listing_of_tree(os.path.join(presets, preset_set), relative=True).items()
                           if d[0] == "file"}
                source = {p: d[-1] for p, d in listing_of_tree(os.path.join(ARGS.source_dir, "presets", preset_set),
                                                               relative=True).items() if d[0] == "file"}
                self.assertEqual(shipped, source)

        with self.subTest(check="a per-user copy next to the package"):
            self.check_second_copy_is_named(where)

        with self.subTest(check="install.sh --system refuses next to the package"):
            refused = run(["bash", os.path.join(TARBALL_TREE, "install.sh"), "--system"])
            self.assertEqual(refused.returncode, 1)
            self.assertIn(f"the {PACKAGE} package is installed already", refused.stderr)
            self.assertFalse(os.path.exists(f"/usr/local/lib/lv2/{LV2}"))

        dpkg("-r", PACKAGE)
        after_removal = listing_of_paths(self.package_paths)
        self.assertEqual(sorted(self.package_files & after_removal.keys()), [], "dpkg -r left files of the package")
        self.assertEqual(sorted(after_removal.keys() - before_install.keys()), [], "dpkg -r left folders it made")
        self.run_in_progress.end()
        self.assertEqual(difference(before, listing_of_paths(self.package_paths)), "")

    def check_second_copy_is_named(self, where):
        """A per-user copy (the tarball's install.sh) makes ~/.lv2 hold the URI too; the LV2 host
        loads that one, and asked for the package's bundle, basalt-host says so and names both."""
        home = fresh_folder(os.path.join(ARGS.work, "second-copy-home"))
        env = dict(os.environ, HOME=home)
        installed = checked(["bash", os.path.join(TARBALL_TREE, "install.sh")], env=env)
        self.assertIn("note: another copy is installed in /usr/lib/lv2", installed.stdout)
        user_copy = os.path.join(home, ".lv2", LV2)
        try:
            refused = run([ARGS.host, "info", where.lv2], env=env)
            self.assertEqual(refused.returncode, 1, refused.stdout)
            self.assertIn(f"{URI} is also installed in {user_copy}", refused.stderr)
            self.assertIn(f"instead of {where.lv2}", refused.stderr)
            facts = checked([ARGS.host, "info", user_copy], env=env).stdout
            self.assertIn(f"bundle: {user_copy}\n", facts)
        finally:
            checked(["bash", os.path.join(home, ".local/share", PACKAGE, "uninstall.sh")], env=env)


class Tarball(unittest.TestCase, InstallationChecks):
    def seeded_home(self, name):
        """A home that is in use: another plug-in in ~/.lv2, a program in ~/.local/bin, a music
        folder with another name (user-dirs.dirs, as a localised desktop writes it) holding one
        preset of the user's own and one with a factory preset's name."""
        home = fresh_folder(os.path.join(ARGS.work, name))
        own = {
            ".lv2/Other.lv2/manifest.ttl": "# another plug-in\n",
            ".local/bin/other-tool": "#!/bin/sh\n",
            ".config/user-dirs.dirs": 'XDG_DESKTOP_DIR="$HOME/Desktop"\nXDG_MUSIC_DIR="$HOME/Musik"\n',
            "Musik/Velmor/Presets/BasaltPowerAmp/My Sound.vbpap": "<velmorPatch/>\n",
            "Musik/Velmor/Presets/BasaltPowerAmp/Crunch/Crunch 1x12.vbpap": "<velmorPatch>mine</velmorPatch>\n",
        }
        for relative, text in own.items():
            path = os.path.join(home, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return home

    def test_per_user_install_use_and_uninstall(self):
        home = self.seeded_home("tarball-home")
        env = dict(os.environ, HOME=home)
        before = listing_of_tree(home)

        checked(["bash", os.path.join(TARBALL_TREE, "install.sh")], env=env)
        where = Installed(os.path.join(home, ".vst3"), os.path.join(home, ".lv2"), os.path.join(home, ".local/bin"), home)
        self.check_everything(where)

        with self.subTest(check="presets in the music folder, the user's own kept"):
            presets = os.path.join(home, "Musik/Velmor/Presets/BasaltPowerAmp")
            factory = os.path.join(TARBALL_TREE, "files", COMMON.lstrip("/"), "Default Presets/BasaltPowerAmp/Ver.1.0.0")
            installed = {p for p, d in listing_of_tree(presets, relative=True).items() if d[0] == "file"}
            self.assertEqual(installed - {"My Sound.vbpap"},
                             {p for p, d in listing_of_tree(factory, relative=True).items() if d[0] == "file"})
            with open(os.path.join(presets, "Crunch/Crunch 1x12.vbpap"), encoding="utf-8") as f:
                self.assertEqual(f.read(), "<velmorPatch>mine</velmorPatch>\n")
            self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/doc", PACKAGE, "BasaltPowerAmp Manual.pdf")))

        with self.subTest(check="the menu entry starts the installed program"):
            with open(os.path.join(home, ".local/share/applications", f"{PACKAGE}.desktop"), encoding="utf-8") as f:
                entry = f.read()
            self.assertIn(f'\nExec="{where.bin_dir}/{PACKAGE}"\n', entry)
            self.assertTrue(os.path.isfile(os.path.join(home, ".local/share/icons/hicolor/48x48/apps", f"{PACKAGE}.png")))

        checked(["bash", os.path.join(home, ".local/share", PACKAGE, "uninstall.sh")], env=env)
        self.assertEqual(difference(before, listing_of_tree(home)), "")

    def test_installing_again_and_a_changed_preset(self):
        """A second install.sh replaces the first; uninstall.sh then keeps the one preset the user
        saved over, and removes everything else it installed."""
        home = self.seeded_home("tarball-home-again")
        env = dict(os.environ, HOME=home)
        before = listing_of_tree(home)
        checked(["bash", os.path.join(TARBALL_TREE, "install.sh")], env=env)
        again = checked(["bash", os.path.join(TARBALL_TREE, "install.sh")], env=env)
        self.assertIn("removing the previous installation first", again.stdout)

        changed = os.path.join(home, "Musik/Velmor/Presets/BasaltPowerAmp/Cranked/Lead Sustain.vbpap")
        with open(changed, "a", encoding="utf-8") as f:
            f.write("<!-- saved over -->\n")
        expected = dict(before)
        expected.update({path: describe(path) for path in (changed, os.path.dirname(changed))})

        removed = checked(["bash", os.path.join(home, ".local/share", PACKAGE, "uninstall.sh")], env=env)
        self.assertIn(changed, removed.stdout)
        self.assertEqual(difference(expected, listing_of_tree(home)), "")

    def test_a_failed_installation_is_undone(self):
        """A file in the way half-way (a file where ~/.local/share/man must be a folder) stops
        install.sh with its reason, and what it had installed before is gone again."""
        home = self.seeded_home("tarball-home-failed")
        os.makedirs(os.path.join(home, ".local/share"))
        with open(os.path.join(home, ".local/share/man"), "w", encoding="utf-8") as f:
            f.write("not a folder\n")
        before = listing_of_tree(home)
        failed = run(["bash", os.path.join(TARBALL_TREE, "install.sh")], env=dict(os.environ, HOME=home))
        self.assertEqual(failed.returncode, 1)
        self.assertIn(f"{home}/.local/share/man is in the way", failed.stderr)
        self.assertEqual(difference(before, listing_of_tree(home)), "")

    def test_system_install_and_uninstall(self):
        """--system: /usr/local for the plug-ins and programs, /opt for the presets and the
        manual; uninstall.sh --system leaves both as they were."""
        needs_root("install.sh --system without sudo")
        if package_installed():
            self.fail(f"{PACKAGE} is installed on this machine: remove it to run the test")
        uninstaller = f"/usr/local/share/{PACKAGE}/uninstall.sh"
        set_aside = SetAside("system", PRODUCT_DATA)

        def undo():
            if os.path.exists(uninstaller):
                checked(["bash", uninstaller, "--system"])
            set_aside.restore()

        run_in_progress = MachineRun("system", undo)
        if os.path.exists(uninstaller) and not os.path.exists(run_in_progress.note):
            self.fail(f"an installation by install.sh --system is on this machine ({uninstaller}): remove it first")
        run_in_progress.begin(self)
        before = self.system_listing()
        set_aside.move_away()

        home = fresh_folder(os.path.join(ARGS.work, "system-home"))
        checked(["bash", os.path.join(TARBALL_TREE, "install.sh"), "--system"], env=dict(os.environ, HOME=home))
        where = Installed("/usr/local/lib/vst3", "/usr/local/lib/lv2", "/usr/local/bin", home)
        self.check_lv2_tools_find_it(where)
        self.check_juce_hosts_find_it(where)
        self.check_basalt_render_runs(where)
        presets, manual = checked([ARGS.make_presets, "--locations"]).stdout.splitlines()
        self.assertTrue(os.path.isfile(os.path.join(presets, "Ver.1.0.0", "Init.vbpap")))
        self.assertTrue(os.path.isfile(manual))

        run_in_progress.end()
        self.assertEqual(difference(before, self.system_listing()), "")

    @staticmethod
    def system_listing():
        """The folders install.sh --system writes to, in full, and the names in the folders around
        them (the files of other software there are not read)."""
        found = {}
        for tree in ("/usr/local/lib/vst3", "/usr/local/lib/lv2", "/usr/local/share/applications",
                     "/usr/local/share/icons", f"/usr/local/share/doc/{PACKAGE}", f"/usr/local/share/{PACKAGE}",
                     "/opt/Application Support"):
            found.update(listing_of_tree(tree))
        found.update(listing_of_paths([f"/usr/local/bin/{PACKAGE}", "/usr/local/bin/basalt-render",
                                       f"/usr/local/share/man/man1/{PACKAGE}.1.gz", "/usr/local/share/man/man1/basalt-render.1.gz"]))
        for folder in ("/usr/local", "/usr/local/lib", "/usr/local/share", "/usr/local/share/man",
                       "/usr/local/share/man/man1", "/usr/local/share/doc", "/usr/local/bin", "/opt"):
            found[folder + " (names)"] = tuple(sorted(os.listdir(folder))) if os.path.isdir(folder) else None
        return found


def main():
    global ARGS, HOSTS
    parser = argparse.ArgumentParser()
    for option in ("cmake", "build-dir", "source-dir", "deb", "tarball", "version", "host", "make-presets", "work"):
        parser.add_argument(f"--{option}", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    sys.path.insert(0, os.path.join(ARGS.source_dir, "tests", "host"))
    import test_hosts  # pylint: disable=import-outside-toplevel
    HOSTS = test_hosts
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
