#!/usr/bin/env bash
# Removes Basalt Power Amp as install.sh installed it.
#
#   uninstall.sh            the installation in your home folder
#   uninstall.sh --system   the installation for every user (as root, or through sudo)
#
# It reads the list install.sh kept (share/basalt-power-amp/installed-files under ~/.local or
# /usr/local): each listed file that is still as installed is removed, a file you have changed
# since (a factory preset you saved over, say) is kept and named, and each folder install.sh
# created is removed once it is empty. Nothing else is touched.

# Started with sh: run again with bash, which the rest of the script needs.
if [ -z "${BASH_VERSION-}" ]; then exec bash "$0" "$@"; fi
set -euo pipefail

package=basalt-power-amp
script="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"

die() { echo "uninstall.sh: $*" >&2; exit 1; }
say() { echo "uninstall.sh: $*"; }

scope=user
listing=""
while [ $# -gt 0 ]; do
  case "$1" in
    --system) scope=system ;;
    # install.sh's own use: undo an installation that failed half-way, from its list so far.
    --listing) [ $# -ge 2 ] || die "--listing needs a file"; listing="$2"; shift ;;
    -h | --help) sed -n '2,/^$/{s/^# \{0,1\}//;p}' "$script"; exit 0 ;;
    *) die "unknown option '$1' (--system removes the installation for every user)" ;;
  esac
  shift
done

if [ "$scope" = system ] && [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || die "--system removes files from /usr/local and /opt: run it as root"
  exec sudo -- bash "$script" --system
fi

installed_listing=0
if [ -z "$listing" ]; then
  if [ "$scope" = system ]; then
    listing="/usr/local/share/$package/installed-files"
  else
    [ -n "${HOME-}" ] || die "HOME is not set"
    listing="$HOME/.local/share/$package/installed-files"
  fi
  [ -f "$listing" ] || die "no installation found: $listing does not exist"
  installed_listing=1
fi

# The list: a header, then "root<TAB>folder", "dir<TAB>folder" and "file<TAB>sha256<TAB>path"
# lines. Every path must lie inside one of the roots, written plainly (no "." or ".." parts): a
# damaged list never leads outside the folders install.sh wrote to.
IFS= read -r header < "$listing" || true
case "$header" in "# $package "*" installed-files 1 "*) ;; *) die "$listing was not written by install.sh" ;; esac

roots=() dirs=() files=() sums=()
plain_path() {
  case "$1" in
    /*) ;;
    *) return 1 ;;
  esac
  case "$1/" in */./* | */../* | *//*) return 1 ;; esac
  return 0
}
inside_roots() {
  local root
  for root in "${roots[@]}"; do
    case "$1" in "$root"/?*) return 0 ;; esac
  done
  return 1
}
while IFS=$'\t' read -r kind first second; do
  case "$kind" in
    "#"*) ;;
    root)
      plain_path "$first" && [ "$first" != / ] || die "$listing: unusable folder '$first'"
      roots+=("${first%/}") ;;
    dir)
      plain_path "$first" && inside_roots "$first" || die "$listing: '$first' is outside the installation's folders"
      dirs+=("$first") ;;
    file)
      plain_path "$second" && inside_roots "$second" || die "$listing: '$second' is outside the installation's folders"
      [[ "$first" =~ ^[0-9a-f]{64}$ ]] || die "$listing: bad checksum for '$second'"
      sums+=("$first")
      files+=("$second") ;;
    *) die "$listing: unexpected line '$kind'" ;;
  esac
done < "$listing"

removed=0
changed=()
for i in "${!files[@]}"; do
  file="${files[$i]}"
  if [ -f "$file" ] && [ ! -L "$file" ]; then
    if [ "$(sha256sum < "$file" | cut -d' ' -f1)" = "${sums[$i]}" ]; then
      rm -f -- "$file"
      removed=$((removed + 1))
    else
      changed+=("$file")
    fi
  fi
done
[ "$installed_listing" -eq 1 ] && rm -f -- "$listing"

# Folders last, deepest first, and only when empty.
not_empty=()
for ((i = ${#dirs[@]} - 1; i >= 0; i--)); do
  dir="${dirs[$i]}"
  [ -d "$dir" ] || continue
  if [ -z "$(find "$dir" -mindepth 1 -maxdepth 1 -print -quit)" ]; then
    rmdir -- "$dir"
  else
    not_empty+=("$dir")
  fi
done

say "removed $removed files of Basalt Power Amp"
if [ ${#changed[@]} -gt 0 ]; then
  say "kept these files, which were changed after the installation:"
  printf '  %s\n' "${changed[@]}"
fi
if [ ${#not_empty[@]} -gt 0 ]; then
  say "kept these folders, which hold files of your own:"
  printf '  %s\n' "${not_empty[@]}"
fi
