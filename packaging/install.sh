#!/usr/bin/env bash
# Installs Basalt Power Amp @PROJECT_VERSION@ from this folder (the unpacked tarball).
#
#   ./install.sh            for you alone, in your home folder, without root:
#                             ~/.vst3, ~/.lv2                        the VST3 and LV2 plug-ins
#                             ~/.local/bin                           basalt-power-amp, basalt-render
#                             ~/.local/share/applications, icons     the menu entry and its icon
#                             ~/.local/share/man                     the manual pages
#                             ~/.local/share/doc/basalt-power-amp    the user manual (PDF), licence
#                             ~/Music/Velmor/Presets/BasaltPowerAmp  the factory presets
#   ./install.sh --system   for every user of the machine (as root, or through sudo):
#                             /usr/local/lib/vst3, /usr/local/lib/lv2, /usr/local/bin,
#                             /usr/local/share/..., and the factory presets and the user manual
#                             in /opt/Application Support/Velmor, where the plug-in reads them
#
# Every file it writes is listed with its checksum in share/basalt-power-amp/installed-files (under
# ~/.local or /usr/local), next to a copy of uninstall.sh. `uninstall.sh [--system]` removes exactly
# those files and the folders install.sh created, and keeps the ones you have changed since.
# Installing again first removes the previous installation that way. Presets you already have are
# never replaced, and an installation that fails half-way is undone.

# Started with sh: run again with bash, which the rest of the script needs.
if [ -z "${BASH_VERSION-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

package=basalt-power-amp
version="@PROJECT_VERSION@"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
payload="$here/files"
common_data="/opt/Application Support/Velmor"

die() { echo "install.sh: $*" >&2; exit 1; }
say() { echo "install.sh: $*"; }

scope=user
while [ $# -gt 0 ]; do
  case "$1" in
    --system) scope=system ;;
    -h | --help) sed -n '2,/^$/{s/^# \{0,1\}//;p}' "$here/install.sh"; exit 0 ;;
    *) die "unknown option '$1' (--system installs for every user; without it, for you alone)" ;;
  esac
  shift
done

[ -d "$payload/usr/lib/vst3" ] && [ -d "$payload/usr/lib/lv2" ] && [ -f "$here/uninstall.sh" ] ||
  die "$here is not a complete ${package} folder: unpack the whole tarball and run install.sh inside it"

deb_installed() {
  command -v dpkg-query >/dev/null &&
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"
}

if [ "$scope" = system ]; then
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || die "--system writes to /usr/local and /opt: run it as root (sudo is not installed)"
    exec sudo -- bash "$here/install.sh" --system
  fi
  if deb_installed; then
    die "the ${package} package is installed already (in /usr/lib/vst3, /usr/lib/lv2 and /opt); a second copy
for every user would only compete with it. Keep the package, or remove it first: sudo apt remove ${package}"
  fi
  umask 022
  vst3_dir=/usr/local/lib/vst3
  lv2_dir=/usr/local/lib/lv2
  bin_dir=/usr/local/bin
  share_dir=/usr/local/share
  roots=(/usr/local /opt)
else
  case "${HOME-}" in
    /?*) [ -d "$HOME" ] || die "your home folder $HOME does not exist" ;;
    *) die "HOME is not set to an absolute folder ('${HOME-}')" ;;
  esac
  vst3_dir="$HOME/.vst3"
  lv2_dir="$HOME/.lv2"
  bin_dir="$HOME/.local/bin"
  share_dir="$HOME/.local/share"
  roots=("$HOME")
fi
doc_dir="$share_dir/doc/$package"
state_dir="$share_dir/$package"
manifest="$state_dir/installed-files"

# The user's music folder as the plug-in finds it (JUCE's userMusicDirectory): the first
# XDG_MUSIC_DIR line of ~/.config/user-dirs.dirs that names an existing folder, else ~/Music.
music_folder() {
  local line value
  if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
      line="${line#"${line%%[![:space:]]*}"}"
      case "$line" in XDG_MUSIC_DIR*) ;; *) continue ;; esac
      value="${line//\$HOME/$HOME}"
      value="${value#*=}"
      value="${value#"${value%%[![:space:]]*}"}"
      value="${value%"${value##*[![:space:]]}"}"
      case "$value" in \"*) value="${value#\"}"; value="${value%\"}" ;; esac
      case "$value" in /*) [ -d "$value" ] && { echo "$value"; return; } ;; esac
    done < "$HOME/.config/user-dirs.dirs"
  fi
  echo "$HOME/Music"
}

if [ "$scope" = user ]; then
  presets_dir="$(music_folder)/Velmor/Presets/BasaltPowerAmp"
  case "$presets_dir" in "$HOME"/*) ;; *) roots+=("$(music_folder)") ;; esac
fi

scope_option=()
[ "$scope" = system ] && scope_option=(--system)

# A previous installation by this script goes first, the way uninstall.sh removes it.
if [ -f "$manifest" ]; then
  say "removing the previous installation first"
  bash "$here/uninstall.sh" "${scope_option[@]}" ||
    die "the previous installation could not be removed; nothing was installed"
fi

# The list of what is installed, written as it happens; moved into place at the end. On any
# failure the files written so far are removed again.
listing="$(mktemp)"
finished=0
undo() {
  if [ "$finished" -ne 1 ]; then
    echo "install.sh: installation failed; removing what was installed so far" >&2
    bash "$here/uninstall.sh" --listing "$listing" >&2 || true
  fi
  rm -f "$listing"
}
trap undo EXIT
{
  echo "# $package $version installed-files 1 ($scope)"
  for root in "${roots[@]}"; do printf 'root\t%s\n' "$root"; done
} > "$listing"

# make_folders DIR: creates DIR and its missing parents, listing each one created.
make_folders() {
  local dir="$1" missing=()
  while [ ! -d "$dir" ]; do
    [ -e "$dir" ] || [ -L "$dir" ] && die "$dir is in the way: it exists and is not a folder"
    missing=("$dir" "${missing[@]}")
    dir="$(dirname "$dir")"
  done
  for dir in "${missing[@]}"; do
    mkdir "$dir"
    printf 'dir\t%s\n' "$dir" >> "$listing"
  done
}

# put SOURCE DEST: copies one file (its mode kept) and lists it with its checksum. The copy is
# renamed into place, so a host that has the old plug-in loaded keeps its copy intact.
put() {
  local source="$1" dest="$2"
  make_folders "$(dirname "$dest")"
  [ -d "$dest" ] && die "$dest is in the way: it is a folder"
  cp --preserve=mode -- "$source" "$dest.install-$$"
  mv -f -- "$dest.install-$$" "$dest"
  printf 'file\t%s\t%s\n' "$(sha256sum < "$dest" | cut -d' ' -f1)" "$dest" >> "$listing"
}

# put_tree SOURCE_DIR DEST_DIR [keep]: every file below SOURCE_DIR; with "keep", a file that
# exists at the destination already is left alone (and not listed).
kept=0
put_tree() {
  local source="$1" dest="$2" keep="${3-}" file relative
  while IFS= read -r -d '' file; do
    relative="${file#"$source"/}"
    if [ "$keep" = keep ] && { [ -e "$dest/$relative" ] || [ -L "$dest/$relative" ]; }; then
      kept=$((kept + 1))
      continue
    fi
    put "$file" "$dest/$relative"
  done < <(find "$source" -type f -print0 | sort -z)
}

# put_bundle SOURCE_BUNDLE DEST_FOLDER: a plug-in bundle replaces an older copy of itself.
put_bundle() {
  local name
  name="$(basename "$1")"
  if [ -e "$2/$name" ]; then
    say "replacing the copy of $name already in $2"
    rm -rf -- "${2:?}/$name"
  fi
  put_tree "$1" "$2/$name"
}

put_bundle "$payload/usr/lib/vst3/Basalt Power Amp.vst3" "$vst3_dir"
put_bundle "$payload/usr/lib/lv2/Basalt Power Amp.lv2" "$lv2_dir"
put "$payload/usr/bin/basalt-power-amp" "$bin_dir/basalt-power-amp"
put "$payload/usr/bin/basalt-render" "$bin_dir/basalt-render"
put_tree "$payload/usr/share/icons" "$share_dir/icons"
put_tree "$payload/usr/share/man" "$share_dir/man"
put_tree "$payload/usr/share/doc/$package" "$doc_dir"

desktop="$payload/usr/share/applications/$package.desktop"
factory="$payload/$common_data/Default Presets/BasaltPowerAmp"
if [ "$scope" = user ]; then
  # A menu started from the desktop may not have ~/.local/bin on its PATH: the entry names the
  # program by its full path, quoted as the desktop-entry format quotes, where no character of
  # the path needs escaping there.
  program="$bin_dir/basalt-power-amp"
  safe='^[A-Za-z0-9/._+,@~ -]+$'
  edited="$(mktemp)"
  if [[ "$program" =~ $safe ]]; then
    sed "s|^Exec=.*|Exec=\"$program\"|" "$desktop" > "$edited"
  else
    cp -- "$desktop" "$edited"
    say "note: the menu entry starts basalt-power-amp through your PATH ($program has characters a menu entry cannot quote)"
  fi
  chmod 644 "$edited"
  put "$edited" "$share_dir/applications/$package.desktop"
  rm -f "$edited"
  put "$payload/$common_data/User Manuals/BasaltPowerAmp Manual.pdf" "$doc_dir/BasaltPowerAmp Manual.pdf"
  # The set of this version ("Ver." and the version of the presets), which the editor would copy
  # into the preset folder from the common folder.
  sets=("$factory"/Ver.*/)
  [ ${#sets[@]} -eq 1 ] && [ -d "${sets[0]}" ] || die "$factory should hold one Ver.* preset set"
  put_tree "${sets[0]%/}" "$presets_dir" keep
else
  put "$desktop" "$share_dir/applications/$package.desktop"
  for set in "$factory"/*/; do
    target="$common_data/Default Presets/BasaltPowerAmp/$(basename "$set")"
    if [ -e "$target" ]; then
      say "replacing the factory presets in $target"
      rm -rf -- "$target"
    fi
    put_tree "${set%/}" "$target"
  done
  put "$payload/$common_data/User Manuals/BasaltPowerAmp Manual.pdf" "$common_data/User Manuals/BasaltPowerAmp Manual.pdf"
fi

put "$here/uninstall.sh" "$state_dir/uninstall.sh"
chmod 755 "$state_dir/uninstall.sh"
# The listed checksum is the file's content, unchanged by chmod.
cp -- "$listing" "$manifest.install-$$"
chmod 644 "$manifest.install-$$"
mv -f -- "$manifest.install-$$" "$manifest"
finished=1

say "installed Basalt Power Amp $version:"
say "  VST3        $vst3_dir/Basalt Power Amp.vst3"
say "  LV2         $lv2_dir/Basalt Power Amp.lv2"
say "  programs    $bin_dir/basalt-power-amp (standalone), $bin_dir/basalt-render"
if [ "$scope" = user ]; then
  say "  presets     $presets_dir"
  [ "$kept" -gt 0 ] && say "              ($kept preset files you already had were left as they were)"
  say "  manual      $doc_dir/BasaltPowerAmp Manual.pdf"
  say "  (the preset menu's \"User Manual\" looks in $common_data/User Manuals, which only"
  say "   ./install.sh --system or the Debian package fill)"
  case ":${PATH-}:" in *":$bin_dir:"*) ;; *) say "note: $bin_dir is not on your PATH; add it to start the programs by name" ;; esac
else
  say "  presets     $common_data/Default Presets/BasaltPowerAmp"
  say "  manual      $common_data/User Manuals/BasaltPowerAmp Manual.pdf"
fi
for other in /usr/lib/lv2 /usr/local/lib/lv2 "${HOME-/nonexistent}/.lv2"; do
  if [ "$other" != "$lv2_dir" ] && [ -d "$other/Basalt Power Amp.lv2" ]; then
    say "note: another copy is installed in $other; hosts that scan both folders list the plug-in twice"
  fi
done
say "to remove it: $state_dir/uninstall.sh${scope_option[*]/#/ }"
