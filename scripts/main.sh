#!/usr/bin/env bash
# Sets up the machine, builds the plug-in, installs the VST3 and LV2 bundles into the user's
# plug-in folders (~/.vst3, ~/.lv2) and the factory presets and the user manual into the machine's
# common folder (through sudo when not root), renders a short test signal through both installed bundles
# into out/, then renders the demo guitar riff through each cabinet and a cranked setting with the
# offline renderer basalt-render, and prints what it wrote, and where the Debian package and the
# tarball are if they have been made.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$BASALT_ROOT/scripts/setup.sh"

build="$BASALT_ROOT/build"
configure_and_build "$build" -DCMAKE_BUILD_TYPE=Release -- \
  BasaltPowerAmp_VST3 BasaltPowerAmp_LV2 BasaltPowerAmp_Standalone basalt-host basalt-render basalt-make-presets

artefacts="$build/BasaltPowerAmp_artefacts/Release"
vst3_dir="$HOME/.vst3"
lv2_dir="$HOME/.lv2"
mkdir -p "$vst3_dir" "$lv2_dir"
rm -rf "$vst3_dir/Basalt Power Amp.vst3" "$lv2_dir/Basalt Power Amp.lv2"
cp -r "$artefacts/VST3/Basalt Power Amp.vst3" "$vst3_dir/"
cp -r "$artefacts/LV2/Basalt Power Amp.lv2" "$lv2_dir/"
echo "installed: $vst3_dir/Basalt Power Amp.vst3"
echo "installed: $lv2_dir/Basalt Power Amp.lv2"
echo "standalone: $artefacts/Standalone/Basalt Power Amp"

# The factory preset sets and the user manual go where the plug-in looks for them: JUCE's common
# application-data folder (/opt on Linux, writable by root only), as the plug-in itself reports it.
# The editor copies the presets into the user's preset folder the first time it opens. When the
# Debian package is installed, those files are the package's (dpkg would remove copies written over
# them with the package), so they are left to it.
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
bash "$BASALT_ROOT/docs/manual/build.sh" "$build/manual"
{ read -r factory_dir; read -r manual_file; } < <("$build/tools/basalt-make-presets" --locations)
"$build/tools/basalt-make-presets" --check "$BASALT_ROOT/presets"
if dpkg-query -W -f='${Status}' basalt-power-amp 2>/dev/null | grep -q "install ok installed"; then
  echo "the basalt-power-amp package is installed: its factory presets and manual stay in $factory_dir"
  echo "  and $manual_file; hosts list its plug-ins (in /usr/lib) next to the ones just installed in your home"
else
  $sudo mkdir -p "$factory_dir" "$(dirname "$manual_file")"
  for set in Ver.1.0.0 All; do
    $sudo rm -rf "$factory_dir/$set"
    $sudo cp -r "$BASALT_ROOT/presets/$set" "$factory_dir/$set"
  done
  $sudo cp "$build/manual/BasaltPowerAmp Manual.pdf" "$manual_file"
  $sudo chmod -R a+rX "$factory_dir" "$(dirname "$manual_file")"
  echo "installed: $factory_dir/{Ver.1.0.0,All}"
  echo "installed: $manual_file"
fi

out="$BASALT_ROOT/out"
mkdir -p "$out"
signal="$out/test-signal.wav"
# Two seconds of a plucked A string and its fifth, at DI level.
sox -q -n -r 48000 -c 2 -b 24 "$signal" synth 2 pluck A2 pluck E3 gain -12
host="$build/tools/basalt-host_artefacts/Release/basalt-host"
"$host" process "$vst3_dir/Basalt Power Amp.vst3" "$signal" "$out/test-signal-vst3.wav"
"$host" process "$lv2_dir/Basalt Power Amp.lv2" "$signal" "$out/test-signal-lv2.wav"
echo "rendered through the installed bundles into $out:"
ls -1 "$out"/test-signal*.wav

# The demo: a few seconds of a plucked-string guitar riff at DI level, through each cabinet and
# then cranked (boost, volume up, 8x oversampling, the attenuator bringing the level back under
# full scale, as it does on stage), with a second of tail for the cabinet.
cd "$BASALT_ROOT"
render="$build/tools/basalt-render/basalt-render"
demo=out/demo-riff-di.wav
/usr/bin/python3 tools/gen_demo_riff.py "$demo"
"$render" --force --tail 1 --cab "1 x 12" "$demo" out/demo-riff-1x12.wav
"$render" --force --tail 1 --cab "4 x 12" "$demo" out/demo-riff-4x12.wav
"$render" --force --tail 1 --cab "Bass" "$demo" out/demo-riff-bass.wav
"$render" --force --tail 1 --cab "4 x 12" --boost "+12 dB" --volume 0.85 --atten 0.7 --oversampling "8 x" \
  "$demo" out/demo-riff-cranked-4x12.wav
echo "done: listen to out/demo-riff-di.wav (the dry DI) against out/demo-riff-*.wav;"
echo "      'basalt-render --help' ($render) renders your own files"

# The packages, when they have been made (cmake --build build --target package).
made=0
while IFS= read -r package; do
  if [ -f "$package" ]; then
    made=1
    if [ "$package" -ot "$artefacts/VST3/Basalt Power Amp.vst3/Contents/x86_64-linux/Basalt Power Amp.so" ]; then
      echo "package (older than this build): $package"
    else
      echo "package: $package"
    fi
  fi
done < "$build/packaging/package-files"
if [ "$made" -eq 1 ]; then
  echo "      'cmake --build build --target package' makes them again from this build"
else
  echo "packages: 'cmake --build build --target package' makes a .deb and a tarball with an install script in $build/packages"
fi
