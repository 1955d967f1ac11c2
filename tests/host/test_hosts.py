#!/usr/bin/env python3
"""The built plug-in bundles, loaded by real hosts.

- basalt-host (JUCE's VST3 and LV2 hosting) describes both bundles and runs a file through them,
  and carries the plug-in's state from one VST3 instance to a fresh one as a host saves and
  reopens a project;
- lv2info lists the LV2 bundle;
- jalv, under a JACK server with the dummy backend, loads the LV2 bundle and lists its controls.

A missing bundle or host is a failure, never a skip.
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

ARGS = None
URI = "https://velmor.audio/plugins/BasaltPowerAmp"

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


def read_float_wav(path):
    """Frames, channels, rate and the samples of a 32-bit float WAV written by basalt-host."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV file"
    pos = 12
    channels = rate = bits = None
    samples = None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], int.from_bytes(data[pos + 4:pos + 8], "little")
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            channels = int.from_bytes(body[2:4], "little")
            rate = int.from_bytes(body[4:8], "little")
            bits = int.from_bytes(body[14:16], "little")
        elif chunk == b"data":
            samples = array.array("f")
            samples.frombytes(body)
        pos += 8 + size + (size & 1)
    assert bits == 32 and samples is not None
    return len(samples) // channels, channels, rate, samples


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


class Lv2Tools(unittest.TestCase):
    def env(self):
        env = dict(os.environ)
        env["LV2_PATH"] = os.path.abspath(os.path.dirname(ARGS.lv2.rstrip("/")))
        return env

    def test_lv2info_lists_the_bundle(self):
        for tool in ("lv2ls", "lv2info"):
            self.assertIsNotNone(shutil.which(tool), f"{tool} is not installed")
        listed = run(["lv2ls"], env=self.env())
        self.assertIn(URI, listed.stdout.split())
        info = run(["lv2info", URI], env=self.env())
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertRegex(info.stdout, r"Name:\s+Basalt Power Amp")
        self.assertRegex(info.stdout, r"Author:\s+Velmor")
        self.assertEqual(len(re.findall(r"AudioPort", info.stdout)), 4)
        self.assertEqual(info.stdout.count("PA 4x12"), 12)

    def test_jalv_under_jack_dummy_lists_six_controls(self):
        for tool in ("jackd", "jalv"):
            self.assertIsNotNone(shutil.which(tool), f"{tool} is not installed")
        env = self.env()
        server = f"basalt-test-{os.getpid()}"
        env["JACK_DEFAULT_SERVER"] = server
        env["JACK_NO_AUDIO_RESERVATION"] = "1"
        jack = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "512"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            output = ""
            for _ in range(20):  # the server takes a moment to come up
                time.sleep(0.5)
                result = subprocess.run(["jalv", "-x", "-n", "basalt", URI], input="controls\n", env=env,
                                        capture_output=True, text=True, timeout=30)
                output = result.stdout + result.stderr
                if "Block length" in output:
                    break
            self.assertIn("Plugin:       " + URI, output)
            controls = sorted(set(re.findall(r"BasaltPowerAmp_(VBPA_\d{6}) =", output)))
            self.assertEqual(controls, [pid for pid, _, _ in PARAMETERS])
        finally:
            jack.terminate()
            jack.wait(timeout=10)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--vst3", required=True)
    parser.add_argument("--lv2", required=True)
    parser.add_argument("--work", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
