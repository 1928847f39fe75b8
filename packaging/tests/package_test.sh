#!/usr/bin/env bash
# Builds the Debian package with CPack, checks it with lintian, unpacks it
# into a temporary root and runs the unpacked programs there: zuv-export on
# the sample drawing, zuv-host --version, and zuv-host loading the unpacked
# add-in (under xvfb when available).
# usage: package_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$(cd "$1" && pwd)" source="$(cd "$2" && pwd)" version="$3"
arch="$(dpkg --print-architecture)"
deb="$build/zuv-vennrik_${version}_${arch}.deb"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

rm -f "$deb"
(cd "$build" && cpack -G DEB --config CPackConfig.cmake >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
[ -f "$deb" ] || fail "no $deb"

# Dependencies found by dpkg-shlibdeps, not listed by hand.
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for lib in libc6 libstdc++6 libqt6widgets6 libqt6core6; do
  [[ $depends == *"$lib "* || $depends == *"$lib" || $depends == *"$lib,"* ]] || fail "Depends lacks $lib"
done

# The files where they belong.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)"
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for f in /usr/bin/zuv-host /usr/bin/zuv-export \
         "/usr/lib/$multiarch/zuv-vennrik/libZUV_Vennrik17.so" \
         /usr/share/applications/zuv-host.desktop \
         /usr/share/icons/hicolor/scalable/apps/zuv-host.svg \
         /usr/share/icons/hicolor/48x48/apps/zuv-host.png \
         /usr/share/man/man1/zuv-export.1.gz /usr/share/man/man1/zuv-host.1.gz \
         /usr/share/bash-completion/completions/zuv-export \
         /usr/share/doc/zuv-vennrik/copyright /usr/share/doc/zuv-vennrik/changelog.gz; do
  grep -qxF "$f" "$work/contents" || fail "package lacks $f"
done

# No errors from lintian (warnings are listed).
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
cat "$work/lintian.log"

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/zuv-host.desktop" || fail "desktop entry"
zcat "$root/usr/share/man/man1/zuv-export.1.gz" | grep -qF 'output\-dir' || fail "man page"

# The unpacked programs, with no source or build tree on their paths.
cd "$work"
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
"$root/usr/bin/zuv-export" "$source/examples/lageplan.dxf" --type Kreis --output "$work/kreise.txt" \
  2>"$work/export.err" || { cat "$work/export.err" >&2; fail "unpacked zuv-export"; }
[ "$(cat "$work/export.err")" = "56 Entities geschrieben" ] || fail "zuv-export said: $(cat "$work/export.err")"
"$build/bin/zuv-export" "$source/examples/lageplan.dxf" --type Kreis --output "$work/kreise-build.txt" 2>/dev/null
cmp "$work/kreise.txt" "$work/kreise-build.txt" || fail "unpacked and built zuv-export differ"

[ "$("$root/usr/bin/zuv-host" --version)" = "ZUV_Vennrik $version" ] || fail "zuv-host --version"

if command -v xvfb-run >/dev/null; then
  printf 'wait F_MAIN 30\nkey F_MAIN Escape\nwait-gone F_MAIN\nquit\n' >"$work/script.txt"
  ZUV_HOST_TEST_SCRIPT="$work/script.txt" ZUV_HOST_TEST_TIMEOUT=60 \
    xvfb-run -a "$root/usr/bin/zuv-host" "$source/examples/lageplan.dxf" --command "#START_DLG" \
    >"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "unpacked zuv-host with its add-in"; }
  grep -qF "InprocServer32=$root/usr/lib/$multiarch/zuv-vennrik/libZUV_Vennrik17.so" \
    "$XDG_CONFIG_HOME/zuv-components.ini" || fail "the unpacked add-in is not the registered one"
fi
echo "package test passed: $deb"
