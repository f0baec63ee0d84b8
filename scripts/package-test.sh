#!/usr/bin/env bash
# Checks the install: `cmake --install` into a temporary prefix puts the
# programs and manual pages where PATH and man find them and the example
# node where its setup script works; the Debian package built by
# `cpack -G DEB` has the maintainer given when configuring, is clean for
# lintian (no error, no warning), installs with dpkg -i, runs, and removes
# without a trace. Installing the package needs root or sudo, and lintian
# must be installed; without them those parts are skipped, except in CI
# (CI=true), where they must run. JOBS sets the build's parallel jobs.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
build="$repo/build-package"
package=bbs-mail-bridge
maintainer="Package Test <package-test@example.net>"

fail() {
  echo "package-test: $*" >&2
  exit 1
}

cmake -S "$repo" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBRIDGE_TESTS=OFF \
  -DBRIDGE_PACKAGE_MAINTAINER="$maintainer" >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

work="$(mktemp -d "${TMPDIR:-/tmp}/package-test.XXXXXX")"
installed_here=no
sudo_cmd=()
cleanup() {
  if [ "$installed_here" = yes ]; then
    "${sudo_cmd[@]}" dpkg --purge "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

echo "== cmake --install into a temporary prefix"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for program in tolvar purnox wendrick; do
  [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is missing"
done
version=$(PATH="$prefix/bin:$PATH" tolvar --version)
[ "$version" = "Tolvar v1.0c" ] || fail "tolvar --version from the prefix printed: $version"
if command -v man >/dev/null 2>&1; then
  for page in "1 tolvar" "1 purnox" "1 wendrick" "5 tolvar.cfg"; do
    set -- $page
    found=$(MANPATH="$prefix/share/man" man -w "$1" "$2") || fail "man -w $1 $2 finds no page in $prefix"
    [ "$found" = "$prefix/share/man/man$1/$2.$1.gz" ] || fail "man -w $1 $2 found $found"
  done
else
  echo "man is not installed: pages not looked up"
fi
doc="$prefix/share/doc/$package"
for file in README.md copyright changelog.gz examples/Tolvar.cfg; do
  [ -f "$doc/$file" ] || fail "$file is not in $doc"
done
gzip -t "$doc/changelog.gz" || fail "$doc/changelog.gz is no gzip file"
sh "$doc/examples/node/setup-node.sh" "$work/node" >/dev/null ||
  fail "the installed example node's setup-node.sh failed"
[ -f "$work/node/bbs/conf.dat" ] && [ -x "$work/node/after-session.sh" ] ||
  fail "setup-node.sh from $doc made no complete node"
echo "programs, manual pages, README, copyright, changelog, Tolvar.cfg and example node are in place"

echo "== cpack -G DEB"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/${package}_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
suggests=$(dpkg-deb -f "$deb" Suggests)
echo "$(basename "$deb"): Depends: $depends; Suggests: $suggests"
case $depends in *libc6*) ;; *) fail "Depends lacks libc6: $depends" ;; esac
[ "$suggests" = "crashmail, binkd" ] || fail "Suggests: $suggests"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
  fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer), configured: $maintainer"

echo "== lintian"
if command -v lintian >/dev/null 2>&1; then
  # Errors and warnings fail; the tags of lower severity are shown.
  status=0
  report=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) || status=$?
  printf '%s\n' "$report" | grep -v 'root privileges' || true
  [ "$status" -eq 0 ] || fail "lintian: $(basename "$deb") has errors or warnings (above)"
  echo "lintian: no error, no warning"
elif [ "${CI:-}" = "true" ]; then
  fail "lintian is not installed"
else
  echo "lintian is not installed: the package is not checked"
fi

if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo_cmd=(sudo)
  elif [ "${CI:-}" = "true" ]; then
    fail "installing the package needs root or sudo"
  else
    echo "not root and no sudo: dpkg -i not tried"
    exit 0
  fi
fi
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
  fail "$package is already installed on this system; remove it first (dpkg -r $package)"
fi

echo "== dpkg -i"
installed_here=yes
"${sudo_cmd[@]}" dpkg -i "$deb" >/dev/null
version=$(/usr/bin/tolvar --version)
[ "$version" = "Tolvar v1.0c" ] || fail "/usr/bin/tolvar --version printed: $version"
/usr/bin/purnox --version >/dev/null && /usr/bin/wendrick --version >/dev/null
if command -v man >/dev/null 2>&1; then
  found=$(man -w tolvar) || fail "man -w tolvar finds no page after dpkg -i"
  case $found in /usr/share/man/man1/tolvar.1*) ;; *) fail "man -w tolvar found $found" ;; esac
  man -w 5 tolvar.cfg >/dev/null || fail "man -w 5 tolvar.cfg finds no page"
fi
echo "installed: $version, manual page $found"

echo "== dpkg -r"
"${sudo_cmd[@]}" dpkg -r "$package" >/dev/null
installed_here=no
for left in /usr/bin/tolvar /usr/share/man/man1/tolvar.1 "/usr/share/doc/$package"; do
  [ ! -e "$left" ] || fail "$left is still there after dpkg -r"
done
status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
case $status in
  ""|*not-installed) ;;
  *) fail "dpkg still lists $package: $status" ;;
esac
echo "removed cleanly"
echo "Package test passed."
