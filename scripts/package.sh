#!/usr/bin/env bash
# Builds the Debian package of Quillet from this tree and checks it: prints the path of
# quillet_<version>_amd64.deb, which `sudo apt-get install ./quillet_<version>_amd64.deb` installs with
# everything it needs.
#
# The package is what `cmake --install` lays out (cmake/QuilletInstall.cmake) under /usr, with the release
# program, stripped; Debian's own parts come on top: the control file, whose Depends are what dpkg-shlibdeps
# finds the binaries linked against plus what they need at run time that no link shows, the compressed
# changelog and notices. lintian must report no error, desktop-file-validate and appstreamcli must pass.
# The program is given its build number, which it names after its version ("0.1.0(412)"); the last two lines
# printed are "package: build NUMBER" and "package: PATH".
#   QUILLET_BUILD_DIR     the build to package from (default: build, configured as scripts/test.sh does when
#                         it has not been configured yet); the package goes there too
#   QUILLET_BUILD_NUMBER  the build number (default: the number of commits up to this one, of this checkout's
#                         history)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
build_dir="${QUILLET_BUILD_DIR:-build}"
build_number="${QUILLET_BUILD_NUMBER:-}"
if [ -z "$build_number" ]; then
    build_number=$(git rev-list --count HEAD 2>/dev/null) ||
        { echo "package: this is no git checkout: set QUILLET_BUILD_NUMBER" >&2; exit 1; }
fi
if [[ ! "$build_number" =~ ^[0-9A-Za-z.+~-]+$ ]] || [ "$build_number" = dev ]; then
    echo "package: \"$build_number\" is no build number for a release" >&2
    exit 1
fi
# Only the release program's main.cpp knows the number: a new one builds that file again, nothing else.
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON \
        -DQUILLET_BUILD_NUMBER="$build_number" >/dev/null
elif ! grep -qx "QUILLET_BUILD_NUMBER:STRING=$build_number" "$build_dir/CMakeCache.txt"; then
    cmake -S . -B "$build_dir" -DQUILLET_BUILD_NUMBER="$build_number" >/dev/null
fi
cmake --build "$build_dir" --target quillet_package_parts

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
logged=$(dpkg-parsechangelog -l packaging/changelog -S Version)
[ "$logged" = "$version" ] ||
    { echo "package: packaging/changelog's newest entry is $logged, the project is $version" >&2; exit 1; }
arch=$(dpkg --print-architecture)
deb="$build_dir/quillet_${version}_${arch}.deb"

# Laid out as Debian's tools expect a package being built: debian/control beside the package's root.
work=$(mktemp -d -t quillet-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/debian/quillet"
mkdir -p "$root/DEBIAN"
printf 'Source: quillet\n\nPackage: quillet\nArchitecture: any\n' >"$work/debian/control"
DESTDIR="$root" cmake --install "$build_dir" --prefix /usr --strip >/dev/null

# Debian's conventions for what the install laid out: shared libraries are not executable, documentation
# beyond the copyright file is compressed, and the changelog goes beside it.
doc="$root/usr/share/doc/quillet"
find "$root/usr/lib/quillet" -name '*.so*' -type f -exec chmod 0644 {} +
gzip -9nc packaging/changelog >"$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# What the binaries link, as Debian packages.
linked=$(cd "$work" && dpkg-shlibdeps -O --warnings=1 -l"$root/usr/lib/quillet" \
    -e"$root/usr/bin/quillet" -e"$root/usr/lib/quillet/libquillet-pdf.so" |
    sed -n 's/^shlibs:Depends=//p')
[ -n "$linked" ] || { echo "package: dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# What run time needs that no link shows: the QML modules the views import, text recognition (the library,
# which the app opens on first use, and its English data), paplay for the readiness sound, xdg-open for the
# browser's sign-in. scripts/check-package.sh checks that these bring everything the app opens.
runtime="qml6-module-qtqml, qml6-module-qtqml-workerscript, qml6-module-qtquick, qml6-module-qtquick-controls"
runtime+=", qml6-module-qtquick-layouts, qml6-module-qtquick-shapes, qml6-module-qtquick-templates"
runtime+=", qml6-module-qtquick-window, libtesseract5, tesseract-ocr-eng, pulseaudio-utils, xdg-utils"

cat >"$root/DEBIAN/control" <<EOF
Package: quillet
Version: $version
Architecture: $arch
Maintainer: Quillet <support@quillet.app>
Installed-Size: $(du -sk "$root/usr" | cut -f1)
Depends: $linked, $runtime
Recommends: xdg-desktop-portal, gnome-keyring | libkf5wallet-bin
Section: utils
Priority: optional
Homepage: https://quillet.app
Description: desktop assistant for live interviews and meetings
 Quillet listens to a meeting's system audio, has it transcribed live,
 detects the questions asked and streams short answers into a small
 always-on-top overlay. It also answers typed questions and regions of the
 screen, keeps encrypted meeting records, notes and exports, and a
 knowledge library. Answers and transcription come from Quillet Cloud.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null

desktop-file-validate "$root/usr/share/applications/quillet.desktop"
# The product's site is not reachable from every machine that builds: its address is checked for form only.
appstreamcli validate --no-net "$root/usr/share/metainfo/com.quillet.app.metainfo.xml" >/dev/null
lintian --fail-on error "$deb"
echo "package: build $build_number"
echo "package: $deb"
