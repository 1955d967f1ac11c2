#!/usr/bin/python3
"""Compares the sound of two builds sample by sample.

    /usr/bin/python3 bench/identity/compare_builds.py --base BASE_BUILD --new NEW_BUILD [--work DIR]

Both builds are configured with -DBASALT_BUILD_BENCHMARKS=ON (for basalt-chain-render) and have
basalt-render. The same inputs go through both:

  - the stage chain alone (basalt-chain-render) at 1x, 2x, 4x and 8x, mono and stereo with
    identical and with different channels, blocks of varying size: the demo riff at the default
    drive (volume 0.483), the demo riff at the README's cranked drive (+12 dB, volume 0.85) and a
    sine sweep 20 Hz to 20 kHz at the maximum drive (+24 dB, volume 1);
  - the whole processor (basalt-render, cabinet off so that only the power amp is compared) at the
    four factors, on the demo riff as a mono file, as a stereo file with identical channels and as
    a stereo file with different channels, at the default and at the cranked setting, blocks of 512
    and 64.

With --cabinet, the whole processor with each cabinet ("1 x 12", "4 x 12", "Bass") as well: the
demo riff and white noise, at 44.1, 48 and 96 kHz, mono, stereo with identical channels, stereo with
different channels and stereo whose channels part half-way, blocks of 512 and 64.

Prints the largest absolute difference and the number of differing samples per case, and exits
non-zero when a case differs by more than --tolerance (default 1e-6).
"""

import argparse
import os
import subprocess
import sys
import wave

import numpy as np
from scipy.io import wavfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
RATE = 48000


def read_wav(path):
    """Samples of a 24-bit PCM or 32-bit float WAV as float64, shape (frames, channels)."""
    _, x = wavfile.read(path)
    if x.dtype == np.int32:
        # 24-bit PCM comes left-justified in 32-bit words: full scale is 2^31.
        x = x.astype(np.float64) / float(1 << 31)
    elif x.dtype == np.float32:
        x = x.astype(np.float64)
    else:
        raise SystemExit(f"{path}: unsupported WAV format {x.dtype}")
    return x.reshape(len(x), -1)


def write_wav24(path, x, rate=RATE):
    x = np.atleast_2d(x.T).T
    v = np.clip(np.round(x * (1 << 23)), -(1 << 23), (1 << 23) - 1).astype(np.int32)
    raw = np.stack([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF], axis=-1).astype(np.uint8)
    with wave.open(path, "wb") as w:
        w.setnchannels(x.shape[1])
        w.setsampwidth(3)
        w.setframerate(rate)
        w.writeframes(raw.tobytes())


def sweep(seconds=6.0, low=20.0, high=20000.0, amplitude=0.25):
    t = np.arange(int(seconds * RATE)) / RATE
    k = np.log(high / low)
    return amplitude * np.sin(2.0 * np.pi * low * seconds / k * (np.exp(t * k / seconds) - 1.0))


def compare(name, a, b, tolerance, failures):
    if a.shape != b.shape:
        print(f"{name:44s} SHAPE {a.shape} != {b.shape}")
        failures.append(name)
        return
    d = np.abs(a.astype(np.float64) - b.astype(np.float64))
    identical = np.array_equal(a.view(np.uint32) if a.dtype == np.float32 else a,
                               b.view(np.uint32) if b.dtype == np.float32 else b)
    worst = float(np.max(d)) if d.size else 0.0
    differing = int(np.count_nonzero(d))
    peak = float(np.max(np.abs(a))) if a.size else 0.0
    verdict = "bit-identical" if identical else f"max |diff| {worst:.3e}, {differing} samples differ"
    print(f"{name:44s} peak {peak:8.4f}  {verdict}")
    if not np.all(np.isfinite(a)) or worst > tolerance:
        failures.append(name)


def render_both(args, tag, options, source):
    """basalt-render of both builds on one input: (new, base) as float32 arrays."""
    outs = {}
    for build in ("base", "new"):
        exe = os.path.join(getattr(args, build), "tools", "basalt-render", "basalt-render")
        out = os.path.join(args.work, f"{build}-{tag}.wav")
        subprocess.run([exe, *options, "--float", "--force", source, out], check=True, stdout=subprocess.DEVNULL)
        outs[build] = read_wav(out).astype(np.float32)
    return outs["new"], outs["base"]


def compare_cabinets(args, riff, failures):
    """The whole processor with each cabinet, at three rates, four channel layouts, two block sizes."""
    from scipy.signal import resample_poly

    print("Whole processor with each cabinet (basalt-render)")
    rng = np.random.default_rng(7)
    noise = 0.25 * rng.uniform(-1.0, 1.0, size=RATE * 4)
    for signal_name, x48 in (("riff", riff), ("noise", noise)):
        for rate, (up, down) in ((44100, (147, 160)), (48000, (1, 1)), (96000, (2, 1))):
            x = resample_poly(x48, up, down) if up != down else x48
            y = 0.7 * x[::-1]
            half = len(x) // 2
            parting = np.concatenate([x[:half], y[half:]])
            layouts = {"mono": x, "same": np.stack([x, x], axis=1), "diff": np.stack([x, y], axis=1),
                       "parting": np.stack([x, parting], axis=1)}
            paths = {}
            for layout, data in layouts.items():
                paths[layout] = os.path.join(args.work, f"cab-{signal_name}-{rate}-{layout}.wav")
                write_wav24(paths[layout], data, rate)
            for cab in ("1x12", "4x12", "bass"):
                for block in ("512", "64"):
                    for layout, path in paths.items():
                        new, base = render_both(args, "cab", ["--cab", cab, "--block", block], path)
                        compare(f"cabinet {cab} {signal_name} {rate} block {block} {layout}", new, base,
                                args.tolerance, failures)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", required=True, help="build folder of the reference code")
    parser.add_argument("--new", required=True, help="build folder of the code under test")
    parser.add_argument("--work", default="/tmp/basalt-identity")
    parser.add_argument("--tolerance", type=float, default=1e-6)
    parser.add_argument("--cabinet", action="store_true", help="compare the cabinets too")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    riff_wav = os.path.join(args.work, "demo-riff-di.wav")
    subprocess.run(["/usr/bin/python3", os.path.join(ROOT, "tools", "gen_demo_riff.py"), riff_wav], check=True,
                   stdout=subprocess.DEVNULL)
    riff = read_wav(riff_wav)[:, 0]
    signals = {"riff": riff, "sweep": sweep()}
    for name, x in signals.items():
        x.astype("<f4").tofile(os.path.join(args.work, name + ".f32"))

    failures = []

    print("Stage chain alone (basalt-chain-render)")
    chain_cases = [("riff", "0.966", "riff-default"), ("riff", "6.8", "riff-cranked"), ("sweep", "16", "sweep-max")]
    for signal, drive, label in chain_cases:
        for build in ("base", "new"):
            exe = os.path.join(getattr(args, build), "bench", "basalt-chain-render")
            subprocess.run([exe, os.path.join(args.work, signal + ".f32"), drive,
                            os.path.join(args.work, f"{build}-{label}")], check=True)
        for factor in ("1x", "2x", "4x", "8x"):
            for mode in ("mono", "same", "diff"):
                suffix = f"{label}-{factor}-{mode}.f32"
                a = np.fromfile(os.path.join(args.work, "new-" + suffix), dtype="<f4")
                b = np.fromfile(os.path.join(args.work, "base-" + suffix), dtype="<f4")
                compare(f"chain {label} {factor} {mode}", a, b, args.tolerance, failures)

    print("Whole processor, cabinet off (basalt-render)")
    stereo_same = os.path.join(args.work, "riff-same.wav")
    stereo_diff = os.path.join(args.work, "riff-diff.wav")
    write_wav24(stereo_same, np.stack([riff, riff], axis=1))
    write_wav24(stereo_diff, np.stack([riff, 0.7 * riff[::-1]], axis=1))
    inputs = {"mono": riff_wav, "same": stereo_same, "diff": stereo_diff}
    settings = {"default": [], "cranked": ["--boost", "+12dB", "--volume", "0.85", "--atten", "0.7"]}
    for setting, options in settings.items():
        for factor in ("1x", "2x", "4x", "8x"):
            for block in ("512", "64"):
                for mode, path in inputs.items():
                    new, base = render_both(args, f"render-{setting}-{factor}-{block}-{mode}",
                                            ["--cab", "off", "--oversampling", factor, "--block", block, *options],
                                            path)
                    compare(f"processor {setting} {factor} block {block} {mode}", new, base, args.tolerance,
                            failures)

    if args.cabinet:
        compare_cabinets(args, riff, failures)

    if failures:
        print(f"{len(failures)} cases beyond {args.tolerance:g} or not finite: {', '.join(failures)}")
        return 1
    print(f"every case within {args.tolerance:g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
