#!/usr/bin/python3
"""The basalt-render command as a user runs it: every bad input gives one clear line on
standard error, a non-zero exit code, and leaves the folder exactly as it was (no partial
output, no temporary file, an existing output untouched).

    test_render_cli.py --exe build/tools/basalt-render/basalt-render --work DIR
"""

import argparse
import array
import os
import pty
import resource
import shutil
import signal
import subprocess
import sys
import time
import unittest
import wave

EXE = None
WORK = None


def write_wav(path, channels=1, rate=48000, seconds=0.5, width=2):
    frames = int(rate * seconds)
    with wave.open(path, "wb") as f:
        f.setnchannels(channels)
        f.setsampwidth(width)
        f.setframerate(rate)
        # A quiet sawtooth, different per channel.
        data = array.array("h", (((i * (c + 1)) % 200 - 100) * 30 for i in range(frames) for c in range(channels)))
        f.writeframes(data.tobytes())


def snapshot(folder):
    """Every file below the folder with its content."""
    result = {}
    for root, dirs, files in os.walk(folder):
        for name in files + [d + "/" for d in dirs]:
            path = os.path.join(root, name)
            rel = os.path.relpath(path, folder)
            if name.endswith("/") or os.path.islink(path) or not os.path.isfile(path):
                result[rel] = None
            else:
                with open(path, "rb") as f:
                    result[rel] = f.read()
    return result


class RenderCli(unittest.TestCase):
    def setUp(self):
        self.dir = os.path.join(WORK, self.id().rsplit(".", 1)[-1])
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(self.dir)
        write_wav(os.path.join(self.dir, "in.wav"))

    def run_render(self, args, **kwargs):
        return subprocess.run([EXE] + args, cwd=self.dir, capture_output=True, text=True, timeout=120, **kwargs)

    def assert_refused(self, args, code, message, **kwargs):
        before = snapshot(self.dir)
        r = self.run_render(args, **kwargs)
        lines = r.stderr.splitlines()
        self.assertEqual(r.returncode, code, f"{args}: {r.stderr}")
        self.assertEqual(len(lines), 1, f"{args}: expected one error line, got {r.stderr!r}")
        self.assertTrue(lines[0].startswith("basalt-render: "), lines[0])
        self.assertIn(message, lines[0], args)
        self.assertEqual(r.stdout, "", args)
        self.assertEqual(snapshot(self.dir), before, f"{args} changed the folder")

    def test_bad_command_lines(self):
        cases = [
            (["--gain", "3", "in.wav", "out.wav"], 'unknown option "--gain"'),
            (["--volume", "1.5", "in.wav", "out.wav"], "--volume: 1.5 is out of range (valid: 0 to 1)"),
            (["--atten", "-0.2", "in.wav", "out.wav"], "--atten: -0.2 is out of range"),
            (["--cab", "combo", "in.wav", "out.wav"],
             '--cab: unknown value "combo" (valid: "1 x 12", "4 x 12", "Bass", "Off")'),
            (["--boost", "+18dB", "in.wav", "out.wav"], '(valid: "OFF", "+6 dB", "+12 dB", "+24 dB")'),
            (["--oversampling", "16x", "in.wav", "out.wav"], '(valid: "1 x", "2 x", "4 x", "8 x")'),
            (["--block", "0", "in.wav", "out.wav"], "--block"),
            (["--tail", "-1", "in.wav", "out.wav"], "--tail"),
            (["in.wav", "out.wav", "--cab"], "--cab needs a value"),
            (["in.wav"], "missing OUTPUT file"),
            (["in.wav", "out.wav", "more.wav"], 'unexpected argument "more.wav"'),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_refused(args, 2, message)

    def test_bad_inputs(self):
        os.makedirs(os.path.join(self.dir, "folder.wav"))
        with open(os.path.join(self.dir, "text.wav"), "w") as f:
            f.write("not audio\n")
        with open(os.path.join(self.dir, "empty.flac"), "wb"):
            pass
        write_wav(os.path.join(self.dir, "three.wav"), channels=3)
        with open(os.path.join(self.dir, "other.vbpap"), "w") as f:
            f.write('<velmorPatch version="1.0"><DeviceName>Other</DeviceName>'
                    '<Properties deviceProductID="com.example.Other" deviceVersion="1.0.0" presetVersion="1.0"/>'
                    '</velmorPatch>\n')
        cases = [
            (["missing.wav", "out.wav"], "missing.wav: no such file"),
            (["--preset", "missing.vbpap", "in.wav", "out.wav"], "cannot read preset"),
            (["--preset", "text.wav", "in.wav", "out.wav"], "not a Basalt Power Amp preset document"),
            (["--preset", "other.vbpap", "in.wav", "out.wav"], "it belongs to another product"),
            (["folder.wav", "out.wav"], "folder.wav: it is a folder"),
            (["text.wav", "out.wav"], "not an audio file in a supported format (WAV, AIFF, FLAC, Ogg Vorbis)"),
            (["empty.flac", "out.wav"], "not an audio file in a supported format"),
            (["three.wav", "out.wav"], "has 3 channels; only mono and stereo files can be rendered"),
        ]
        if os.geteuid() != 0:  # root reads any file whatever its mode
            locked = os.path.join(self.dir, "locked.wav")
            write_wav(locked)
            os.chmod(locked, 0)
            cases.append((["locked.wav", "out.wav"], "Permission denied"))
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_refused(args, 1, message)

    def test_bad_outputs(self):
        os.makedirs(os.path.join(self.dir, "sub"))
        os.symlink("in.wav", os.path.join(self.dir, "link.wav"))
        with open(os.path.join(self.dir, "taken.wav"), "wb") as f:
            f.write(b"an earlier render")
        cases = [
            (["in.wav", "out.mp3"], 'unsupported output format ".mp3" (use .wav, .aiff or .flac)'),
            (["in.wav", "out"], "unsupported output format (no extension)"),
            (["--float", "in.wav", "out.flac"], "--float needs a .wav output"),
            (["in.wav", "in.wav"], "is the input file"),
            (["--force", "in.wav", "sub/../in.wav"], "is the input file"),
            (["--force", "in.wav", "link.wav"], "is the input file"),
            (["in.wav", "taken.wav"], "taken.wav already exists (use --force to replace it)"),
            (["in.wav", "sub"], "unsupported output format"),
            (["in.wav", "nowhere/out.wav"], "does not exist"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                self.assert_refused(args, 1, message)

    def test_a_failed_write_leaves_nothing_and_keeps_the_old_output(self):
        write_wav(os.path.join(self.dir, "long.wav"), channels=2, seconds=10.0)
        with open(os.path.join(self.dir, "out.wav"), "wb") as f:
            f.write(b"an earlier render")

        def limit_file_size():
            # The disk "fills up" after 200 kB: writes fail with EFBIG instead of a signal.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (200_000, 200_000))

        self.assert_refused(["--force", "long.wav", "out.wav"], 1, "out.wav: File too large",
                            preexec_fn=limit_file_size)

    def test_interrupt_leaves_nothing(self):
        with open(os.path.join(self.dir, "out.wav"), "wb") as f:
            f.write(b"an earlier render")
        before = snapshot(self.dir)
        # A long render (ten minutes of tail in small blocks); the progress bar on a pseudo
        # terminal tells when it is running, then Ctrl-C arrives.
        master, slave = pty.openpty()
        p = subprocess.Popen([EXE, "--force", "--block", "16", "--tail", "600", "in.wav", "out.wav"], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=slave, text=True)
        os.close(slave)
        seen = b""
        deadline = time.monotonic() + 60
        while b"%" not in seen and time.monotonic() < deadline:
            seen += os.read(master, 1024)
        p.send_signal(signal.SIGINT)
        p.wait(timeout=60)
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                seen += chunk
        except OSError:
            pass
        os.close(master)
        self.assertEqual(p.returncode, 130, seen)
        self.assertIn(b"basalt-render: interrupted; nothing was written", seen)
        self.assertEqual(p.stdout.read(), "")
        p.stdout.close()
        self.assertEqual(snapshot(self.dir), before)

    def test_success_force_quiet_and_progress(self):
        r = self.run_render(["in.wav", "out.wav"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "")
        self.assertRegex(r.stdout, r"^wrote out\.wav \(0\.50 s, 48000 Hz, mono, 24-bit, peak .* dBFS; on, boost OFF, "
                                   r"volume 0\.483, atten 0, cab 4 x 12, oversampling 1 x; .*x real time\)\n$")
        with wave.open(os.path.join(self.dir, "out.wav")) as f:
            self.assertEqual((f.getnchannels(), f.getframerate(), f.getsampwidth(), f.getnframes()),
                             (1, 48000, 3, 24000))

        # --force replaces; --quiet prints nothing; "=" values; the tail lengthens the file.
        r = self.run_render(["-q", "--force", "--tail=0.25", "--cab=bass", "in.wav", "out.wav"])
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        with wave.open(os.path.join(self.dir, "out.wav")) as f:
            self.assertEqual(f.getnframes(), 36000)
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.wav", "out.wav"])

        # Not a terminal: no progress bar even for a long file. On a terminal: a bar.
        write_wav(os.path.join(self.dir, "long.wav"), rate=8000, seconds=8.0)
        r = self.run_render(["long.wav", "long-out.wav"])
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        master, slave = pty.openpty()
        p = subprocess.Popen([EXE, "--force", "long.wav", "long-out.wav"], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        seen = b""
        try:
            while True:
                chunk = os.read(master, 4096)
                if not chunk:
                    break
                seen += chunk
        except OSError:
            pass
        os.close(master)
        p.wait(timeout=60)
        p.stdout.close()
        self.assertEqual(p.returncode, 0)
        self.assertIn(b"100%", seen)
        self.assertIn(b"[########################################]", seen)

    def test_a_file_cut_short_and_a_damaged_header(self):
        """A WAV file cut off half-way renders what it holds and says so in one warning line; one
        whose header claims more than four times what it holds is a one-line error."""
        write_wav(os.path.join(self.dir, "whole.wav"), channels=2, seconds=1.0)
        with open(os.path.join(self.dir, "whole.wav"), "rb") as f:
            whole = f.read()
        header = whole.index(b"data") + 8  # 16-bit stereo: 4 bytes a frame from here on
        with open(os.path.join(self.dir, "cut.wav"), "wb") as f:
            f.write(whole[:header + 24000 * 4 + 3])
        with open(os.path.join(self.dir, "damaged.wav"), "wb") as f:
            f.write(whole[:header + 2000 * 4])

        r = self.run_render(["cut.wav", "out.wav"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.splitlines(), [
            f"basalt-render: warning: {self.dir}/cut.wav is cut short: its header claims 1.00 s but the file holds"
            " 0.50 s; rendering the 0.50 s it holds"])
        self.assertRegex(r.stdout, r"^wrote out\.wav \(0\.50 s, 48000 Hz, stereo, ")
        with wave.open(os.path.join(self.dir, "out.wav")) as f:
            self.assertEqual(f.getnframes(), 24000)

        self.assert_refused(["damaged.wav", "damaged-out.wav"], 1,
                            f"cannot read {self.dir}/damaged.wav: its header claims 1.00 s of audio but the file"
                            " holds 0.04 s; the header is damaged (sox --ignore-length can rewrite it)")

    def test_help_and_version(self):
        r = self.run_render(["--help"])
        self.assertEqual(r.returncode, 0)
        for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "PARAMETER OPTIONS", "EXIT STATUS", "EXAMPLES"):
            self.assertIn(heading + "\n", r.stdout)
        r = self.run_render(["--version"])
        self.assertEqual((r.returncode, r.stdout), (0, "basalt-render 1.0.0 (Basalt Power Amp by Velmor)\n"))


def main():
    global EXE, WORK
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--work", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    WORK = os.path.abspath(args.work)
    os.makedirs(WORK, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
