#!/usr/bin/env python3
"""The built plug-in bundles, loaded by real hosts.

- basalt-host (JUCE's VST3 and LV2 hosting) describes both bundles and runs a file through them,
  and carries the plug-in's state from one VST3 instance to a fresh one as a host saves and
  reopens a project;
- all of that with a decoy installed: a tiny LV2 plug-in of the tests' own in the private HOME's
  ~/.lv2, which JUCE's LV2 host lists before the plug-in under test, so a host that takes the first
  plug-in it lists instead of the bundle's own is caught;
- lv2info lists the LV2 bundle, and its description gives the stepped parameters scale points at
  the values the plug-in reads;
- jalv, under a JACK server with the dummy backend, loads the LV2 bundle, lists its controls, and
  sets choices through their scale points the way a host's menu does, with the effect measured on
  the audio that comes out;
- each bundle needs nothing from the machine it is copied to beyond what a Linux desktop has.

A missing bundle, host or tool is a failure, never a skip.
"""

import argparse
import array
import math
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import wave
import xml.etree.ElementTree as ElementTree

import numpy

ARGS = None
URI = "https://velmor.audio/plugins/BasaltPowerAmp"
DECOY_URI = "https://example.org/basalt-tests/decoy-pass-through"

PARAMETERS = [
    # id, name, default (normalised)
    ("VBPA_000000", "onBypass", 1.0),
    ("VBPA_000100", "inputBoostType", 0.0),
    ("VBPA_000200", "volume", 0.483),
    ("VBPA_000300", "atten", 0.0),
    ("VBPA_000400", "cabType", 1.0 / 3.0),
    ("VBPA_000500", "oversampling", 0.0),
]


def run(cmd, **kwargs):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kwargs)


def host_info(bundle):
    result = run([ARGS.host, "info", bundle])
    if result.returncode != 0:
        raise AssertionError(f"basalt-host info failed: {result.stderr}")
    facts = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition(": ")
        facts[key] = value
    return facts


def parameter_lines(facts):
    """The product's parameters, as (id, name, default) in host order, wrapper extras left out."""
    found = []
    for i in range(int(facts["parameters"])):
        line = facts[f"parameter {i}"]
        fields = dict(re.findall(r"(\w+)=(\S*)", line))
        name = re.search(r"name=(.*?) default=", line).group(1)
        found.append((fields["id"], name, float(fields["default"])))
    return found


def write_test_signal(path, rate=48000, seconds=0.5, channels=2):
    """A decaying 220 Hz tone with a little second harmonic, 16-bit PCM."""
    frames = int(rate * seconds)
    samples = array.array("h")
    for n in range(frames):
        t = n / rate
        v = math.exp(-3.0 * t) * (0.5 * math.sin(2 * math.pi * 220 * t) + 0.1 * math.sin(2 * math.pi * 440 * t))
        for c in range(channels):
            samples.append(int(32767 * v * (1.0 if c == 0 else 0.8)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())
    return frames


def read_wav(path):
    """Channels, rate, bits and the interleaved samples (floats, full scale 1) of a PCM or float
    WAV file."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos = 12
    channels = rate = bits = tag = None
    body_data = None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag = int.from_bytes(body[0:2], "little")
            channels = int.from_bytes(body[2:4], "little")
            rate = int.from_bytes(body[4:8], "little")
            bits = int.from_bytes(body[14:16], "little")
            if tag == 0xFFFE:  # extensible: the format is the sub-format GUID's first two bytes
                tag = int.from_bytes(body[24:26], "little")
        elif chunk == b"data":
            body_data = body
        pos += 8 + size + (size & 1)
    assert body_data is not None and channels, "no fmt or data chunk"
    if tag == 3 and bits == 32:
        samples = array.array("f")
        samples.frombytes(body_data[:len(body_data) // 4 * 4])
        return channels, rate, bits, samples
    assert tag == 1 and bits in (16, 24, 32), f"unsupported WAV format {tag}/{bits}"
    width = bits // 8
    scale = float(1 << (bits - 1))
    samples = array.array("f", (int.from_bytes(body_data[i:i + width], "little", signed=True) / scale
                                for i in range(0, len(body_data) - width + 1, width)))
    return channels, rate, bits, samples


def read_float_wav(path):
    """Frames, channels, rate and the samples of a 32-bit float WAV written by basalt-host."""
    channels, rate, bits, samples = read_wav(path)
    assert bits == 32
    return len(samples) // channels, channels, rate, samples


def install_decoy():
    """The decoy bundle into the private HOME's ~/.lv2; never into a real user's home."""
    home = os.path.realpath(os.environ.get("HOME", ""))
    if home != os.path.realpath(ARGS.test_home):
        raise AssertionError(f"HOME must be the test home {ARGS.test_home} (CTest sets it), not {home}")
    lv2 = os.path.join(home, ".lv2")
    os.makedirs(lv2, exist_ok=True)
    target = os.path.join(lv2, os.path.basename(ARGS.decoy.rstrip("/")))
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(ARGS.decoy, target)
    return target


def setUpModule():
    global DECOY_INSTALLED
    DECOY_INSTALLED = install_decoy()


def tearDownModule():
    shutil.rmtree(DECOY_INSTALLED, ignore_errors=True)


def lv2_list(folder):
    """The URIs JUCE's LV2 host lists once the folder is added, in its order."""
    result = run([ARGS.host, "lv2-list", folder])
    if result.returncode != 0:
        raise AssertionError(f"basalt-host lv2-list failed: {result.stderr}")
    return [line.split(": ", 1)[1].split(" | ")[0] for line in result.stdout.splitlines()
            if line.startswith("plugin ")]


class JuceHosts(unittest.TestCase):
    def test_vst3_identity_parameters_programs_layouts(self):
        facts = host_info(ARGS.vst3)
        self.assertEqual(facts["format"], "VST3")
        self.assertEqual(facts["name"], "Basalt Power Amp")
        self.assertEqual(facts["manufacturer"], "Velmor")
        self.assertEqual(facts["version"], "1.0.0")
        self.assertEqual(facts["is-instrument"], "no")
        self.assertEqual(facts["accepts-midi"], "no")
        self.assertEqual(facts["latency"], "0")
        self.assertEqual(facts["tail"], "0")

        params = parameter_lines(facts)
        # VST3 adds the host bypass and the program list after the product's six parameters.
        self.assertEqual([(name, round(d, 5)) for _, name, d in params[:6]],
                         [(name, round(d, 5)) for _, name, d in PARAMETERS])
        self.assertEqual([name for _, name, _ in params[6:]], ["Bypass", "Program"])

        self.assertEqual(facts["programs"], "12")
        for i in range(12):
            self.assertEqual(facts[f"program {i}"], "PA 4x12")

        self.assertEqual(facts["layout mono/mono"], "yes")
        self.assertEqual(facts["layout stereo/stereo"], "yes")
        self.assertEqual(facts["layout mono/stereo"], "no")
        self.assertEqual(facts["layout stereo/mono"], "no")
        self.assertEqual(facts["layout 5.1 Surround/5.1 Surround"], "no")

    def test_lv2_identity_parameters_programs(self):
        facts = host_info(os.path.abspath(ARGS.lv2))
        self.assertEqual(facts["format"], "LV2")
        self.assertEqual(facts["name"], "Basalt Power Amp")
        self.assertEqual(facts["manufacturer"], "Velmor")
        self.assertEqual(facts["identifier"], URI)
        self.assertEqual(facts["bundle"], os.path.abspath(ARGS.lv2))
        self.assertEqual(facts["latency"], "0")

        params = parameter_lines(facts)
        # LV2 puts the host's "enabled" port first; the product's parameters are addressed by
        # their ids under the plug-in's URI.
        product = [p for p in params if p[0].startswith("des:")]
        self.assertEqual([(pid, name, round(d, 5)) for pid, name, d in product],
                         [(f"des:{URI}:{pid}", name, round(d, 5)) for pid, name, d in PARAMETERS])

        self.assertEqual(facts["programs"], "12")
        for i in range(12):
            self.assertEqual(facts[f"program {i}"], "PA 4x12")
        # An LV2 bundle declares one fixed port set: stereo in, stereo out.
        self.assertEqual(facts["layout stereo/stereo"], "yes")
        self.assertEqual(facts["layout mono/stereo"], "no")

    def test_both_formats_process_a_file_alike(self):
        os.makedirs(ARGS.work, exist_ok=True)
        source = os.path.join(ARGS.work, "input.wav")
        frames = write_test_signal(source)
        outputs = {}
        for fmt, bundle in (("vst3", ARGS.vst3), ("lv2", os.path.abspath(ARGS.lv2))):
            out = os.path.join(ARGS.work, f"output-{fmt}.wav")
            if os.path.exists(out):
                os.remove(out)
            result = run([ARGS.host, "process", bundle, source, out, "--block", "256",
                          "--set", "volume=0.6", "--set", "cabType=1.0"])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn("wrote: ", result.stdout)
            got_frames, channels, rate, samples = read_float_wav(out)
            self.assertEqual((got_frames, channels, rate), (frames, 2, 48000))
            self.assertTrue(all(math.isfinite(s) for s in samples))
            self.assertGreater(max(abs(s) for s in samples), 1e-3)
            outputs[fmt] = samples
        # The same processor behind two wrappers gives the same samples.
        self.assertEqual(outputs["vst3"].tobytes(), outputs["lv2"].tobytes())

    def test_vst3_state_round_trip(self):
        """Programs and parameters set through the host survive a save into a fresh instance."""
        result = run([ARGS.host, "state", ARGS.vst3, "--block", "256",
                      "--program", "3", "--set", "volume=0.2", "--set", "cabType=0.0",
                      "--program", "7", "--set", "volume=0.9", "--set", "oversampling=0.6666667",
                      "--set", "onBypass=0"])
        self.assertEqual(result.returncode, 0, result.stderr)
        seen = {"A": {}, "B": {}}
        for line in result.stdout.splitlines():
            label, _, rest = line.partition(" ")
            if label in seen:
                key, _, value = rest.partition(": ")
                seen[label][key] = value
        a, b = seen["A"], seen["B"]

        # Both instances save the same document: every program, page and preset path came across.
        self.assertTrue(a["document"].startswith("<velmorPatch"), a["document"][:200])
        self.assertEqual(a["document"], b["document"])

        # The restored instance is on program 7 with the values set there; what was not set there
        # keeps its default.
        self.assertEqual((a["program"], b["program"]), ("7", "7"))
        expected = {"onBypass": 0.0, "inputBoostType": 0.0, "volume": 0.9, "atten": 0.0,
                    "cabType": 1.0 / 3.0, "oversampling": 2.0 / 3.0, "Program": 7.0 / 11.0}
        for name, value in expected.items():
            self.assertAlmostEqual(float(b["parameter " + name]), value, places=5, msg=name)
        # The host's own view of the first instance agrees for everything it set on program 7.
        for name in ("onBypass", "volume", "oversampling"):
            self.assertEqual(a["parameter " + name], b["parameter " + name], name)

        # Program 3 kept its own values in the saved document.
        root = ElementTree.fromstring(b["document"])
        properties = root.find("Properties")
        self.assertEqual(properties.get("activePreset"), "7")
        programs = properties.findall("Preset")
        self.assertEqual(len(programs), 12)

        def page_values(program):
            channel = programs[program].findall("Channel")[int(programs[program].get("activeChannel"))]
            return {v.get("property"): v.text for v in channel.findall("Value")}

        self.assertEqual(page_values(3), {"onBypass": "true", "inputBoostType": "0", "volume": "0.20000",
                                          "atten": "0.00000", "cabType": "0", "oversampling": "0"})
        self.assertEqual(page_values(7), {"onBypass": "false", "inputBoostType": "0", "volume": "0.90000",
                                          "atten": "0.00000", "cabType": "1", "oversampling": "2"})
        self.assertEqual(page_values(0)["volume"], "0.48300")

    def test_missing_bundle_fails(self):
        result = run([ARGS.host, "info", os.path.join(ARGS.work, "nothing.vst3")])
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no bundle", result.stderr)


class Lv2BundleChoice(unittest.TestCase):
    """JUCE's LV2 host lists every plug-in it knows, the decoy first; basalt-host must still load
    exactly the plug-in of the bundle it is given."""

    def test_the_decoy_is_listed_before_the_plugin(self):
        listed = lv2_list(os.path.dirname(os.path.abspath(ARGS.lv2)))
        self.assertIn(URI, listed)
        self.assertIn(DECOY_URI, listed)
        self.assertLess(listed.index(DECOY_URI), listed.index(URI), listed)

    def test_the_decoy_bundle_loads_the_decoy(self):
        facts = host_info(DECOY_INSTALLED)
        self.assertEqual((facts["format"], facts["name"], facts["manufacturer"], facts["identifier"]),
                         ("LV2", "Decoy Pass-Through", "Basalt host tests", DECOY_URI))
        self.assertEqual(facts["bundle"], DECOY_INSTALLED)
        self.assertEqual(facts["parameters"], "0")
        # One input and one output port: a stereo file is refused, the failure a user saw when the
        # first plug-in listed was taken for the bundle's.
        self.assertEqual(facts["layout stereo/stereo"], "no")
        os.makedirs(ARGS.work, exist_ok=True)
        source = os.path.join(ARGS.work, "decoy-input.wav")
        write_test_signal(source)
        result = run([ARGS.host, "process", DECOY_INSTALLED, source, os.path.join(ARGS.work, "decoy-output.wav")])
        self.assertEqual(result.returncode, 1)
        self.assertIn("the plug-in refuses the stereo layout", result.stderr)

    def assert_refused(self, bundle, message):
        result = run([ARGS.host, "info", bundle])
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertEqual(result.stdout, "")
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("basalt-host: "), lines[0])
        self.assertIn(message, lines[0])

    def test_a_bundle_without_its_own_plugin_is_an_error(self):
        root = os.path.join(ARGS.work, "not-bundles")
        shutil.rmtree(root, ignore_errors=True)
        empty = os.path.join(root, "Empty.lv2")
        os.makedirs(empty)
        # A manifest that only describes a preset of another plug-in.
        presets = os.path.join(root, "Presets.lv2")
        os.makedirs(presets)
        with open(os.path.join(presets, "manifest.ttl"), "w") as f:
            f.write("@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                    f"<urn:basalt-tests:preset> a pset:Preset ; lv2:appliesTo <{URI}> .\n")
        with open(os.path.join(root, "file.lv2"), "w") as f:
            f.write("not a folder")
        self.assert_refused(empty, f"no LV2 plug-in in {empty}: it has no manifest.ttl")
        self.assert_refused(presets, f"no LV2 plug-in in {presets}: its manifest.ttl declares none")
        self.assert_refused(os.path.join(root, "file.lv2"), "is not an LV2 bundle (a folder)")

    def test_another_copy_of_the_same_plugin_is_never_taken_for_this_one(self):
        """A copy of the plug-in installed in ~/.lv2 is what JUCE's host would load; given the
        build's bundle, basalt-host says so instead of loading the other copy."""
        installed = os.path.join(os.environ["HOME"], ".lv2", "Installed Copy.lv2")
        shutil.rmtree(installed, ignore_errors=True)
        shutil.copytree(os.path.abspath(ARGS.lv2), installed)
        try:
            self.assert_refused(os.path.abspath(ARGS.lv2), f"{URI} is also installed in {installed}")
            facts = host_info(installed + "/")
            self.assertEqual((facts["identifier"], facts["bundle"]), (URI, installed))
        finally:
            shutil.rmtree(installed, ignore_errors=True)


def lv2_env():
    """LV2_PATH with the bundle under test alone (lilv's tools read it; JUCE's host does not)."""
    env = dict(os.environ)
    env["LV2_PATH"] = os.path.abspath(os.path.dirname(ARGS.lv2.rstrip("/")))
    return env


def scale_points(ttl_text, parameter_id):
    """(minimum, maximum, [(label, value)...]) of one parameter in the bundle's dsp.ttl, as the
    wrapper writes it: one "plug:ID" statement with its scale points in order."""
    match = re.search(r"^plug:" + re.escape(parameter_id) + r"\n(.*?) \.\n\n", ttl_text, re.S | re.M)
    assert match, f"no statement for {parameter_id}"
    body = match.group(1)
    minimum = float(re.search(r"lv2:minimum\s+(\S+)", body).group(1))
    maximum = float(re.search(r"lv2:maximum\s+(\S+)", body).group(1))
    points = [(label, float(value)) for label, value in
              re.findall(r'rdfs:label "([^"]*)" ;\s*rdf:value (\S+) ;', body)]
    return minimum, maximum, points


CHOICES = {
    "VBPA_000100": ["OFF", "+6 dB", "+12 dB", "+24 dB"],
    "VBPA_000400": ["1 x 12", "4 x 12", "Bass", "Off"],
    "VBPA_000500": ["1 x", "2 x", "4 x", "8 x"],
}


class Lv2Tools(unittest.TestCase):
    def test_lv2info_lists_the_bundle(self):
        for tool in ("lv2ls", "lv2info"):
            self.assertIsNotNone(shutil.which(tool), f"{tool} is not installed")
        listed = run(["lv2ls"], env=lv2_env())
        self.assertIn(URI, listed.stdout.split())
        info = run(["lv2info", URI], env=lv2_env())
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertRegex(info.stdout, r"Name:\s+Basalt Power Amp")
        self.assertRegex(info.stdout, r"Author:\s+Velmor")
        self.assertEqual(len(re.findall(r"AudioPort", info.stdout)), 4)
        self.assertEqual(info.stdout.count("PA 4x12"), 12)

    def test_scale_points_are_the_steps_the_plugin_reads(self):
        """The plug-in reads a host's value for a choice as the step, 0 to 3; the scale points a
        host offers in its menu carry exactly those values."""
        with open(os.path.join(ARGS.lv2, "dsp.ttl"), encoding="utf-8") as f:
            ttl = f.read()
        for parameter_id, labels in CHOICES.items():
            with self.subTest(parameter=parameter_id):
                minimum, maximum, points = scale_points(ttl, parameter_id)
                self.assertEqual((minimum, maximum), (0.0, 3.0))
                self.assertEqual(points, [(label, float(i)) for i, label in enumerate(labels)])
        # The on switch: a toggle from 0 to 1, its two points at its two ends.
        self.assertEqual(scale_points(ttl, "VBPA_000000"), (0.0, 1.0, [("Off", 0.0), ("On", 1.0)]))


class ServerStalled(Exception):
    """The JACK server stopped its graph while the plug-in's host waited for it."""


class JackClientThreads:
    """Where the threads of a JACK client's process are, from /proc: the system call each one
    sleeps in and, for a futex, what memory it waits on. JACK 2 wakes a client's process thread for
    each cycle through a futex in a shared-memory file of the client's own,
    /dev/shm/jack_sem.UID_SERVER_CLIENT."""

    FUTEX = 202  # x86-64

    def __init__(self, pid, server, client):
        self.pid = pid
        self.semaphore = f"/dev/shm/jack_sem.{os.getuid()}_{server}_{client}"

    def threads(self):
        """(tid, name, kernel wait channel, system call fields) of each thread."""
        found = []
        task_dir = f"/proc/{self.pid}/task"
        for tid in sorted(os.listdir(task_dir)):
            fields = {}
            for entry in ("comm", "wchan", "syscall"):
                try:
                    with open(os.path.join(task_dir, tid, entry), encoding="utf-8") as f:
                        fields[entry] = f.read().strip()
                except OSError as error:
                    fields[entry] = f"({error.strerror})"
            found.append((tid, fields["comm"], fields["wchan"], fields["syscall"].split()))
        return found

    def semaphore_range(self):
        with open(f"/proc/{self.pid}/maps", encoding="utf-8") as f:
            for line in f:
                fields = line.split(maxsplit=5)
                if len(fields) == 6 and fields[5].strip() == self.semaphore:
                    low, high = (int(v, 16) for v in fields[0].split("-"))
                    return low, high
        return None

    def waiting_for_the_server(self):
        """True when a thread sleeps on the client's own activation futex."""
        span = self.semaphore_range()
        if span is None:
            return False
        for _, _, _, call in self.threads():
            if len(call) > 1 and call[0] == str(self.FUTEX) and span[0] <= int(call[1], 16) < span[1]:
                return True
        return False

    def semaphore_state(self):
        """The futex word: 1 is a signal the thread has not taken."""
        try:
            with open(self.semaphore, "rb") as f:
                return f"activation futex = {int.from_bytes(f.read(4), 'little')}"
        except OSError as error:
            return f"activation futex unreadable: {error.strerror}"

    def describe(self):
        return "\n".join(f"  {tid} {name}: {wchan}, syscall {' '.join(call[:2])}"
                         for tid, name, wchan, call in self.threads())


class Jalv(unittest.TestCase):
    """jalv under a JACK server with the dummy backend. jack_metro plays a steady tone into the
    plug-in and jack_rec records what comes out."""

    # Restarts of a stalled JACK server allowed in one run (see render).
    RESTARTS = 2

    @classmethod
    def setUpClass(cls):
        for tool in ("jackd", "jalv", "jack_metro", "jack_rec", "jack_lsp", "jack_connect"):
            if shutil.which(tool) is None:
                raise AssertionError(f"{tool} is not installed")
        cls.env = lv2_env()
        cls.env["JACK_NO_AUDIO_RESERVATION"] = "1"
        # jalv shows no window: it runs on the console and never needs a display.
        cls.env.pop("DISPLAY", None)
        cls.runs = 0
        cls.servers = 0
        cls.stalls = []
        cls.start_server()
        with open(os.path.join(ARGS.lv2, "dsp.ttl"), encoding="utf-8") as f:
            cls.ttl = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.stop_server()

    @classmethod
    def start_server(cls):
        cls.servers += 1
        cls.env["JACK_DEFAULT_SERVER"] = f"basalt-test-{os.getpid()}-{cls.servers}"
        # The server's own messages (which client missed its cycle) go to a log that a failed
        # recording quotes.
        cls.jack_log = os.path.join(ARGS.work, f"jackd-{cls.servers}.log")
        with open(cls.jack_log, "w", encoding="utf-8") as log:
            cls.jack = subprocess.Popen(["jackd", "--no-realtime", "-n", cls.env["JACK_DEFAULT_SERVER"],
                                         "-d", "dummy", "-r", "48000", "-p", "512"],
                                        env=cls.env, stdout=log, stderr=subprocess.STDOUT)
        cls.wait_for_ports(["system:playback_1"])

    @classmethod
    def stop_server(cls):
        cls.jack.terminate()
        try:
            cls.jack.wait(timeout=10)
        except subprocess.TimeoutExpired:
            cls.jack.kill()
            cls.jack.wait()

    @classmethod
    def ports(cls):
        return run(["jack_lsp"], env=cls.env).stdout.split("\n")

    @classmethod
    def wait_for_ports(cls, wanted, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if all(port in cls.ports() for port in wanted):
                return
            time.sleep(0.2)
        raise AssertionError(f"JACK ports {wanted} did not appear; have {cls.ports()}")

    def scale_point(self, parameter_id, label):
        """The value a host sends for an entry of the parameter's menu: its scale point's."""
        return dict(scale_points(self.ttl, parameter_id)[2])[label]

    def render(self, frequency, settings, seconds=3):
        """Runs the plug-in in jalv with the given "SYMBOL=VALUE" settings while a tone of the
        frequency (-12 dBFS, in bursts of 0.45 s every 0.5 s) plays into its left input, and
        returns the left output as (rate, samples).

        The dummy server, without real-time scheduling and on a busy machine, now and then stops
        its graph for good: a client's process thread sleeps on its activation semaphore and the
        server's signal never wakes it (the server logs "not finished, state = Triggered" and then
        "Process error" every cycle). When the recording stalls with jalv's process thread in that
        sleep, the plug-in has returned from its last cycle and is not the cause: the server is
        restarted and the recording repeated, a few times per run at most. A stall anywhere else
        (the plug-in's thread busy or blocked in its own code) fails at once."""
        while True:
            try:
                return self.record(frequency, settings, seconds)
            except ServerStalled as stall:
                Jalv.stalls.append(str(stall))
                if len(Jalv.stalls) > Jalv.RESTARTS:
                    raise AssertionError("the JACK server stalled too often:\n" + "\n".join(Jalv.stalls)) from None
                print(f"\n{stall}: restarting the server", file=sys.stderr)
                Jalv.stop_server()
                Jalv.start_server()

    def record(self, frequency, settings, seconds):
        Jalv.runs += 1
        name = f"basalt{Jalv.runs}"
        tone = f"tone{Jalv.runs}"
        out = os.path.join(ARGS.work, f"jalv-{name}.wav")
        if os.path.exists(out):
            os.remove(out)
        # -s: jalv passes the -c values to the plug-in only while it serves a user interface; the
        # console is one (the plug-in's own window is not shown: there is no display).
        command = ["jalv", "-s", "-x", "-n", name]
        for setting in settings:
            command += ["-c", setting]
        jalv = subprocess.Popen(command + [URI], env=self.env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        metro = subprocess.Popen(["jack_metro", "-n", tone, "-f", str(frequency), "-A", "0.25", "-b", "120",
                                  "-D", "450", "-a", "1", "-d", "1"],
                                 env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            self.wait_for_ports([f"{name}:audio_in_1", f"{name}:audio_out_1", f"{tone}:120_bpm"])
            connected = run(["jack_connect", f"{tone}:120_bpm", f"{name}:audio_in_1"], env=self.env)
            self.assertEqual(connected.returncode, 0, connected.stdout + connected.stderr)
            try:
                # Three seconds of audio take three seconds; ten times that is a stall.
                recorded = subprocess.run(["jack_rec", "-f", out, "-d", str(seconds), "-b", "24",
                                           f"{name}:audio_out_1"],
                                          env=self.env, capture_output=True, text=True, timeout=10 * seconds)
            except subprocess.TimeoutExpired:
                with open(self.jack_log, encoding="utf-8", errors="replace") as log:
                    messages = log.read().splitlines()
                threads = JackClientThreads(jalv.pid, self.env["JACK_DEFAULT_SERVER"], name)
                if threads.waiting_for_the_server():
                    raise ServerStalled(f"jack_rec got no {seconds} s from {name}; jalv waits for the server "
                                        f"to start its cycle ({threads.semaphore_state()})") from None
                raise AssertionError(f"jack_rec got no {seconds} s from {name}, and jalv's process thread is "
                                     f"not waiting for the server; jalv's threads:\n{threads.describe()}\n"
                                     "the server said:\n" + "\n".join(messages[-20:])) from None
            self.assertEqual(recorded.returncode, 0, recorded.stdout + recorded.stderr)
        finally:
            metro.terminate()
            try:
                metro.wait(timeout=10)
            except subprocess.TimeoutExpired:
                metro.kill()
                metro.wait()
            # The end of its input ends jalv.
            try:
                output, _ = jalv.communicate(timeout=15)
            except subprocess.TimeoutExpired:
                jalv.kill()
                output, _ = jalv.communicate()
        self.assertIn("Plugin:       " + URI, output)
        channels, rate, _, samples = read_wav(out)
        self.assertEqual((channels, rate), (1, 48000))
        return rate, numpy.asarray(samples, dtype=numpy.float64)

    @staticmethod
    def windows(rate, x, seconds=0.1):
        """Hann-windowed power spectra of consecutive, half-overlapping windows, with their
        frequencies."""
        n = int(rate * seconds)
        frequencies = numpy.fft.rfftfreq(n, 1.0 / rate)
        window = numpy.hanning(n)
        spectra = [numpy.abs(numpy.fft.rfft(x[i:i + n] * window)) ** 2 for i in range(0, len(x) - n, n // 2)]
        return frequencies, spectra

    def tone_level(self, rate, x, frequency):
        """The loudest level of the tone across the recording, in dB (a relative scale)."""
        f, spectra = self.windows(rate, x)
        band = numpy.abs(f - frequency) < 200
        return max(10 * numpy.log10(p[band].sum() + 1e-30) for p in spectra)

    def aliasing(self, rate, x, frequency):
        """Everything but the tone, relative to the tone, in dB, in the cleanest window where the
        tone plays at full level (a tone above a third of the rate has no harmonic below half the
        rate: what else comes out is aliasing). The tone generator's own phase noise grows through
        each burst, so the start of a burst is the cleanest."""
        f, spectra = self.windows(rate, x)
        band = numpy.abs(f - frequency) < 200
        rest = (~band) & (f > 100)
        tones = [p[band].sum() for p in spectra]
        loud = max(tones)
        return min(10 * numpy.log10(p[rest].sum() / t + 1e-30) for p, t in zip(spectra, tones) if t > loud / 2)

    def test_jalv_lists_six_controls(self):
        result = subprocess.run(["jalv", "-x", "-n", "basalt-controls", URI], input="controls\n", env=self.env,
                                capture_output=True, text=True, timeout=30)
        output = result.stdout + result.stderr
        self.assertIn("Plugin:       " + URI, output)
        controls = sorted(set(re.findall(r"BasaltPowerAmp_(VBPA_\d{6}) =", output)))
        self.assertEqual(controls, [pid for pid, _, _ in PARAMETERS])

    def test_the_cabinet_menu_entries_select_those_cabinets(self):
        """"Off" passes a 10 kHz tone as the power amp leaves it; "4 x 12" takes it down by
        about 33 dB (a guitar speaker has little left there). Measured offline with basalt-render:
        power amp alone -15.7 dBFS, through "4 x 12" -48.7 dBFS."""
        cab = "BasaltPowerAmp_VBPA_000400"
        off = self.tone_level(*self.render(10000, [f"{cab}={self.scale_point('VBPA_000400', 'Off')}"]), 10000)
        four = self.tone_level(*self.render(10000, [f"{cab}={self.scale_point('VBPA_000400', '4 x 12')}"]), 10000)
        self.assertGreater(off - four, 25.0, f"Off {off:.1f} dB, 4 x 12 {four:.1f} dB")

    def test_the_oversampling_menu_entries_select_those_factors(self):
        """A 15 kHz tone through the tubes with the cabinet off: at "1 x" the tubes' harmonics fold
        back into the audio band about 24 dB below the tone, at "2 x" about 43 dB, at "8 x" about
        66 dB (the same figures offline with basalt-render)."""
        os_id, cab = "BasaltPowerAmp_VBPA_000500", "BasaltPowerAmp_VBPA_000400"
        cab_off = f"{cab}={self.scale_point('VBPA_000400', 'Off')}"
        one = self.aliasing(*self.render(15000, [f"{os_id}={self.scale_point('VBPA_000500', '1 x')}", cab_off]), 15000)
        eight = self.aliasing(*self.render(15000, [f"{os_id}={self.scale_point('VBPA_000500', '8 x')}", cab_off]),
                              15000)
        self.assertGreater(one, -32.0, f"1 x: aliasing {one:.1f} dB")
        self.assertLess(eight, -55.0, f"8 x: aliasing {eight:.1f} dB (1 x: {one:.1f} dB)")


class BundleDependencies(unittest.TestCase):
    """What each bundle asks the dynamic loader for. A bundle copied to another Linux machine
    loads there only if that machine has every one: the C and C++ runtimes, zlib, libpng, libjpeg,
    FreeType and ALSA are on every desktop; FFTW, FLAC, Vorbis and the like are not, so they are
    linked in."""

    DESKTOP = {
        "ld-linux-x86-64.so.2", "libc.so.6", "libm.so.6", "libdl.so.2", "libpthread.so.0", "librt.so.1",
        "libstdc++.so.6", "libgcc_s.so.1",
        "libz.so.1", "libpng16.so.16", "libjpeg.so.62", "libfreetype.so.6", "libasound.so.2",
    }

    @staticmethod
    def needed(path):
        result = run(["readelf", "-d", "-W", path])
        if result.returncode != 0:
            raise AssertionError(f"readelf -d {path}: {result.stderr}")
        return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", result.stdout)

    def binaries(self):
        vst3 = os.path.join(ARGS.vst3, "Contents", "x86_64-linux", "Basalt Power Amp.so")
        lv2 = os.path.join(ARGS.lv2, "libBasalt Power Amp.so")
        return {"VST3": vst3, "LV2": lv2, "Standalone": ARGS.standalone}

    def test_each_bundle_needs_only_what_a_desktop_has(self):
        self.assertIsNotNone(shutil.which("readelf"), "readelf is not installed")
        for kind, path in self.binaries().items():
            with self.subTest(bundle=kind):
                self.assertTrue(os.path.isfile(path), path)
                needed = self.needed(path)
                self.assertIn("libc.so.6", needed)
                self.assertFalse([n for n in needed if "fftw" in n], needed)
                self.assertEqual(sorted(set(needed) - self.DESKTOP), [], f"{kind} needs {needed}")

    def test_the_plugins_keep_their_fftw_to_themselves(self):
        """FFTW linked in is not exported: a host that has its own FFTW loaded neither replaces the
        plug-in's copy nor is given it."""
        for kind, path in self.binaries().items():
            with self.subTest(bundle=kind):
                symbols = run(["readelf", "--dyn-syms", "-W", path]).stdout
                exported = [line.split()[-1] for line in symbols.splitlines()
                            if re.search(r"\s(fftwf?_|FLAC__|vorbis_|ogg_)", line) and " UND " not in line]
                self.assertEqual(exported, [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--standalone", required=True)
    parser.add_argument("--decoy", required=True)
    parser.add_argument("--test-home", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
