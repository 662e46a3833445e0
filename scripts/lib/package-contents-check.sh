#!/usr/bin/env bash
# Run by scripts/check-package.sh on the package it made, before installing it: checks that everything Quillet
# opens at run time is in the package or comes with its Depends alone, and that no folder of the machine that
# built it is named in its programs. What the app opens beyond what its programs link:
#   - text recognition: libtesseract.so.5, opened by its name on first use (screen/TesseractLibrary.h), and its
#     English data, eng.traineddata in the folder where Debian's Tesseract 5 reads its data;
#   - the PDF module, lib/quillet/libquillet-pdf.so (support/PdfPageReader.h), and what it links;
#   - the voice model's weights, share/quillet/silero_vad_v5.weights (transcription/SileroVAD.cpp);
#   - the QML modules that the views import, paplay (the test sound) and xdg-open (the browser's sign-in).
# "Comes with its Depends alone": the packages apt-get would install for it on a machine with nothing installed
# (an empty package status), recommended ones left out, hold the package that has the file on this machine.
# Usage: package-contents-check.sh DEB SOURCE_DIR BUILD_DIR
set -euo pipefail
deb=$(realpath "$1")
source_dir=$(realpath "$2")
build_dir=$(realpath "$3")
fail() { echo "package-contents-check: $*" >&2; exit 1; }

work=$(mktemp -d -t quillet-contents.XXXXXX)
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$deb" "$root"
private="$root/usr/lib/quillet"

# What the package's Depends bring to an empty machine: the package names apt-get would install.
: >"$work/status"
apt-get install -s --no-install-recommends -o Dir::State::status="$work/status" "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get cannot resolve the package's Depends"; }
awk '$1 == "Inst" { print $2 }' "$work/apt.log" | sort -u >"$work/brought"

needed=() # "path|what it is for", for files outside the package
need() { needed+=("$1|$2"); }
have() { # a file of the package itself
    [ -f "$root$1" ] || fail "the package lacks $1 ($2)"
}

# Every library that a program of the package, or a library the app opens, links: found, and the package's own
# ones inside the package (through the program's RUNPATH, never in this build's folders).
linked() { # FILE WHAT
    local line
    while read -r line; do
        case "$line" in
        *"=> not found"*) fail "$1 ($2) links ${line%% *}, which is not on this machine" ;;
        *"=> "/*)
            line=${line#*=> }
            need "$(realpath -s "${line%% (*}")" "linked by $2"
            ;;
        esac
    done < <(ldd "$1")
}
have /usr/bin/quillet "the program"
linked "$root/usr/bin/quillet" "the program"
have /usr/share/quillet/silero_vad_v5.weights "the voice model's weights"
have /usr/lib/quillet/libquillet-pdf.so "the PDF module"
nm -D --defined-only "$private/libquillet-pdf.so" | grep -w quillet_pdf_page_lines >/dev/null ||
    fail "the PDF module lacks its entry point quillet_pdf_page_lines"
linked "$private/libquillet-pdf.so" "the PDF module"

arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
tesseract=$(ldconfig -p | awk '$1 == "libtesseract.so.5" && /x86-64/ && !found { print $NF; found = 1 }')
[ -n "$tesseract" ] || fail "libtesseract.so.5 (text recognition) is not on this machine"
need "$tesseract" "text recognition"
linked "$tesseract" "text recognition"
need /usr/share/tesseract-ocr/5/tessdata/eng.traineddata "text recognition's English data"

qml="/usr/lib/$arch/qt6/qml"
while read -r module; do
    need "$qml/${module//.//}/qmldir" "the QML module $module"
done < <(git -C "$source_dir" ls-files '*.qml' ':!tests/' | sed "s|^|$source_dir/|" | xargs sed -n \
    's/^[[:space:]]*import \(Qt[A-Za-z.]*\).*/\1/p' | sort -u)
for command in paplay xdg-open; do
    path=$(command -v "$command") || fail "$command is not on this machine"
    need "$path" "the command $command"
done

# The package on this machine that has each file, as its file list names it: under /usr or not (/lib is /usr/lib
# here), or where a link leads. One query for all.
declare -A what_for=() owners=()
for entry in "${needed[@]}"; do
    path=${entry%%|*}
    [[ "$path" == "$root"/* ]] || what_for[$path]=${what_for[$path]:-${entry#*|}}
done
declare -A candidates=()
for path in "${!what_for[@]}"; do
    real=$(realpath "$path" 2>/dev/null || true)
    if [[ "$path" == /usr/* ]]; then other=${path#/usr}; else other=/usr$path; fi
    candidates[$path]="$path $other $real"
done
while IFS= read -r line; do
    case "$line" in "diversion "*) continue ;; esac
    packages=${line%%: /*}
    owners[/${line#*: /}]=$(echo "$packages" | sed 's/:[a-z0-9]*//g')
done < <(printf '%s\n' "${candidates[@]}" | tr ' ' '\n' | grep . | sort -u | xargs dpkg-query -S 2>/dev/null || true)
declare -A brought=()
while read -r package; do brought[$package]=1; done <"$work/brought"

problems=()
for path in "${!what_for[@]}"; do
    what=${what_for[$path]}
    [ -e "$path" ] || { problems+=("$path ($what) is not on this machine"); continue; }
    package=""
    for candidate in ${candidates[$path]}; do package=${owners[$candidate]:-}; [ -n "$package" ] && break; done
    [ -n "$package" ] || { problems+=("$path ($what) belongs to no package"); continue; }
    # A file that several packages share: one brought is enough.
    found=0
    for one in ${package//,/ }; do [ -n "${brought[$one]:-}" ] && found=1; done
    ((found)) || problems+=("$path ($what) comes from $package, which the package's Depends do not bring")
done

# A folder of the build machine named in what this build made (also in a text of the program's, which Qt keeps in
# UTF-16) would be looked in on every machine the package is installed on.
for file in /usr/bin/quillet /usr/lib/quillet/libquillet-pdf.so; do
    { strings -a -n 8 "$root$file" && strings -a -n 8 -el "$root$file"; } >"$work/strings"
    for folder in "$source_dir" "$build_dir"; do
        if grep -F "$folder/" "$work/strings" >"$work/named"; then
            problems+=("$file names this machine's $folder: $(head -n2 "$work/named" | tr '\n' ' ')")
        fi
    done
done
((${#problems[@]} == 0)) || fail "$(printf '%s\n' "${problems[@]}" | sort)"
echo "package-contents-check: what the app opens at run time is in the package or comes with its Depends" \
    "($(wc -l <"$work/brought") packages on an empty machine); its programs name none of this machine's folders"
