#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Checks of the files that put Keylark on the desktop; each fails on what a user's desktop, the
# software centre or man would trip over.
#
#   check.sh desktop-entry FILE
#   check.sh metainfo FILE
#   check.sh man-page FILE PROGRAM
#   check.sh sources SOURCE_DIR
#   check.sh install BUILD_DIR EXPECTED_LIST APP_ID
#   check.sh configure SOURCE_DIR
#   check.sh package BUILD_DIR
set -uo pipefail

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# appstreamcli validate or validate-tree, pedantic: no error, warning, info or pedantic hint.
validate_metainfo() {
    local out status
    out=$(appstreamcli "$1" --pedantic --no-net --no-color "$2" 2>&1)
    status=$?
    echo "$out"
    [ $status -eq 0 ] || fail "appstreamcli $1 exited with $status"
    if grep -qE '^ *[EWIP]: ' <<<"$out"; then fail "appstreamcli $1 --pedantic complained"; fi
}

need() {
    command -v "$1" >/dev/null 2>&1 || fail "$1 is not installed (package $2; scripts/install-deps.sh installs it)"
}

case ${1:-} in
desktop-entry)
    file=$2
    need desktop-file-validate desktop-file-utils
    out=$(desktop-file-validate "$file" 2>&1)
    status=$?
    echo "$out"
    [ $status -eq 0 ] || fail "desktop-file-validate exited with $status"
    # Errors, warnings and hints alike: a clean entry gives none.
    [ -z "$out" ] || fail "desktop-file-validate complained"
    # A menu search for any of these finds the program, in English and in Chinese.
    for key in Keywords 'Keywords\[zh_CN\]'; do
        line=$(grep -E "^${key}=" "$file") || fail "no ${key//\\/} line"
        for word in morse cw 摩尔斯; do
            tr ';' '\n' <<<"${line#*=}" | grep -qix "$word" || fail "${key//\\/} lacks \"$word\""
        done
    done
    for key in 'Name\[zh_CN\]' 'Comment\[zh_CN\]' Comment; do
        grep -qE "^${key}=." "$file" || fail "no ${key//\\/} line"
    done
    grep -qx 'Name=Keylark' "$file" || fail "Name is not Keylark"
    # One main category, so that the program appears once in the menu (HamRadio would want
    # Network or Audio beside it, each another main category).
    grep -qx 'Categories=Education;' "$file" || fail "Categories is not Education;"
    ;;
metainfo)
    file=$2
    need appstreamcli appstream
    validate_metainfo validate "$file"
    # The licences a software centre shows: the program's, and the metadata's own (one that lets
    # the centre copy it).
    grep -qx '  <project_license>GPL-3.0-or-later</project_license>' "$file" ||
        fail "the project licence is not GPL-3.0-or-later"
    grep -qxE '  <metadata_license>(FSFAP|CC0-1.0)</metadata_license>' "$file" ||
        fail "the metadata licence is not FSFAP or CC0-1.0"
    ;;
man-page)
    file=$2 program=$3
    need man man-db
    err=$( { man --warnings -l "$file" >/dev/null; } 2>&1)
    status=$?
    [ $status -eq 0 ] || fail "man exited with $status: $err"
    [ -z "$err" ] || fail "man warns: $err"
    echo "man --warnings: no warnings"
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' ENVIRONMENT FILES COPYRIGHT \
        'SEE ALSO'; do
        grep -qx "\.SH $section" "$file" || fail "no $section section"
    done
    # Every option that --help lists has its entry under OPTIONS (a .TP paragraph's tag).
    options=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$file")
    listed=$(env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C LANGUAGE=en "$program" --help |
        grep -oE '^ +(-[a-zA-Z], )?--[a-z-]+' | grep -oE -- '--[a-z-]+$') ||
        fail "$program --help lists no options"
    tags=$(grep -A1 -x '\.TP' <<<"$options" | grep '^\.B')
    for option in $listed; do
        roff=$(sed 's/-/\\\\-/g' <<<"$option")  # --text-file is written \-\-text\-file
        grep -qE "(^| )$roff( |\"|$)" <<<"$tags" || fail "$option (in --help) has no entry under OPTIONS"
    done
    echo "man page: every section, and an entry for each of:" $listed
    ;;
install)
    build=$2 expected=$3 id=$4
    prefix=$(mktemp -d /tmp/keylark-install-XXXXXX)
    trap 'rm -rf "$prefix"' EXIT
    cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
    actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
    if ! diff -u <(grep -v '^#' "$expected" | sed '/^$/d' | LC_ALL=C sort) <(echo "$actual"); then
        fail "the installed files differ from $expected (- expected, + installed)"
    fi
    # The menu entry starts a program and shows an icon that the install put there.
    entry=$prefix/share/applications/$id.desktop
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "Icon=$icon has no SVG"
    # The installed entry and metainfo as a software centre reads them: together, pedantic, and
    # without a hint.
    need desktop-file-validate desktop-file-utils
    need appstreamcli appstream
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate on the installed entry: $out"
    validate_metainfo validate-tree "$prefix"
    for png in "$prefix"/share/icons/hicolor/*x*/apps/"$icon".png; do
        size=${png#"$prefix"/share/icons/hicolor/}
        size=${size%%x*}
        dims=$(file -b "$png" | grep -o '[0-9]* x [0-9]*')
        [ "$dims" = "$size x $size" ] || fail "$png is $dims, not $size x $size"
    done
    # man finds the installed page.
    MANPATH=$prefix/share/man man -w keylark >/dev/null || fail "man does not find the installed page"
    # The installed program runs from the prefix.
    version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/keylark" --version) ||
        fail "the installed keylark --version failed"
    echo "installed: $version"
    echo "$(wc -l <<<"$actual") files installed as listed"
    ;;
sources)
    # Every source file of the project says its licence and copyright in its first lines, and
    # LICENSE is the GPL, version 3, word for word.
    src=$2
    cmp -s "$src/LICENSE" /usr/share/common-licenses/GPL-3 ||
        fail "LICENSE is not the text of /usr/share/common-licenses/GPL-3"
    # The project's files: in a checkout what git tracks or would (not what it ignores, such as
    # a build directory inside the tree), else every file but a build directory's.
    if git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
        files=$(cd "$src" && git ls-files --cached --others --exclude-standard)
    else
        files=$(cd "$src" && find . \( -path './build*' -o -path ./out \) -prune -o -type f -print)
    fi
    missing=$(grep -E '(\.cpp|\.h|\.h\.in|CMakeLists\.txt|\.cmake|\.sh|\.py)$' <<<"$files" |
        LC_ALL=C sort | while read -r f; do
            [ -f "$src/$f" ] || continue  # deleted, not yet committed
            head -4 "$src/$f" | grep -q 'SPDX-License-Identifier: GPL-3.0-or-later' &&
                head -4 "$src/$f" | grep -q 'SPDX-FileCopyrightText: .*The Keylark developers' ||
                echo "$f"
        done)
    [ -z "$missing" ] || fail "without the SPDX licence and copyright lines at the top:" $missing
    echo "sources: LICENSE is GPL-3, every source file carries its SPDX lines"
    ;;
configure)
    # A user's build: without the tests nothing of GoogleTest or QtTest is looked for; the two
    # sanitizer builds cannot be asked for at once.
    src=$2
    dir=$(mktemp -d /tmp/keylark-configure-XXXXXX)
    trap 'rm -rf "$dir"' EXIT
    cmake -S "$src" -B "$dir/user" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON >"$dir/user.log" 2>&1 ||
        { cat "$dir/user.log"; fail "configuring without the tests needs GoogleTest or QtTest"; }
    if grep -q -- '-Werror' "$dir/user/CMakeFiles/"*.cmake "$dir/user/compile_commands.json" 2>/dev/null; then
        fail "-Werror is on by default"
    fi
    if cmake -S "$src" -B "$dir/both" -DKEYLARK_SANITIZE=ON -DKEYLARK_TSAN=ON >"$dir/both.log" 2>&1; then
        fail "KEYLARK_SANITIZE and KEYLARK_TSAN were accepted together"
    fi
    grep -q 'cannot be on together' "$dir/both.log" || { cat "$dir/both.log"; fail "no reason given"; }
    echo "configure: without tests OK, -Werror off by default, both sanitizers refused"
    ;;
package)
    # The Debian package of the build, as lintian, dpkg and a Chinese desktop see it.
    build=$2
    if grep -qE '^KEYLARK_(SANITIZE|TSAN):BOOL=ON' "$build/CMakeCache.txt"; then
        echo "SKIP: a sanitizer build is not packaged (the package is checked in the plain build)"
        exit 77
    fi
    need cpack cmake
    need lintian lintian
    need dpkg-deb dpkg
    need readelf binutils
    dir=$(mktemp -d /tmp/keylark-package-XXXXXX)
    trap 'rm -rf "$dir"' EXIT
    cpack -G DEB --config "$build/CPackConfig.cmake" -B "$dir" >"$dir/cpack.log" 2>&1 ||
        { cat "$dir/cpack.log"; fail "cpack -G DEB failed"; }
    deb=$(ls "$dir"/*.deb)
    # No errors and no warnings (the informational tags are listed, not failed).
    tags=$(lintian --tag-display-limit 0 -I "$deb" 2>&1 | grep -E '^[EWIXO]: ')
    echo "${tags:-lintian: no tags}"
    if grep -qE '^[EW]: ' <<<"$tags"; then fail "lintian reports errors or warnings"; fi
    # A Chinese program depends on a font with Chinese characters.
    depends=$(dpkg-deb -f "$deb" Depends)
    grep -q 'fonts-wqy-microhei | fonts-noto-cjk' <<<"$depends" ||
        fail "Depends names no CJK font: $depends"
    long=$(dpkg-deb -f "$deb" Description | awk 'length($0) >= 80')
    [ -z "$long" ] || fail "description lines of 80 columns or more: $long"
    contents=$(dpkg-deb -c "$deb")
    for doc in copyright changelog.gz; do
        grep -q "\./usr/share/doc/keylark/$doc\$" <<<"$contents" || fail "no /usr/share/doc/keylark/$doc"
    done
    dpkg-deb -x "$deb" "$dir/root"
    copyright=$dir/root/usr/share/doc/keylark/copyright
    head -1 "$copyright" |
        grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
        fail "the copyright file is not in the machine-readable format"
    # Every file under the GPL, version 3 or later, with the licence's own words and the place
    # of its text on Debian (lintian checks the format of the paragraphs).
    awk '/^Files: \*$/,/^$/' "$copyright" | grep -qx 'License: GPL-3+' ||
        fail "the copyright file's Files: * paragraph is not under GPL-3+"
    awk '/^License: GPL-3\+$/,0' "$copyright" | tr -s ' \n' ' ' |
        grep -q 'either version 3 of the License, or (at your option) any later version' ||
        fail "the copyright file does not give the GPL-3+ terms"
    grep -q '/usr/share/common-licenses/GPL-3' "$copyright" ||
        fail "the copyright file does not point to /usr/share/common-licenses/GPL-3"
    grep -qx '  <project_license>GPL-3.0-or-later</project_license>' \
        "$dir"/root/usr/share/metainfo/*.metainfo.xml ||
        fail "the packaged metainfo's project licence is not GPL-3.0-or-later"
    # The windows run natively on a Wayland desktop when Qt's Wayland platform is there.
    recommends=$(dpkg-deb -f "$deb" Recommends)
    tr ',' '\n' <<<"$recommends" | grep -qxE ' *qt6-wayland *' ||
        fail "Recommends lacks qt6-wayland: $recommends"
    # The hardening of a release build: a position-independent executable, relocations
    # read-only and bound at start, stack protection, checked buffer functions.
    bin=$dir/root/usr/bin/keylark
    readelf -h "$bin" | grep -q 'Type: *DYN' || fail "keylark is not a position-independent executable"
    readelf -lW "$bin" | grep -q GNU_RELRO || fail "keylark has no read-only relocations (relro)"
    readelf -d "$bin" | grep -qE 'BIND_NOW|Flags:.* NOW' || fail "keylark binds lazily (no -z now)"
    syms=$(readelf --dyn-syms -W "$bin")
    grep -q '__stack_chk_fail' <<<"$syms" || fail "keylark has no stack protection"
    grep -qE '__[a-z]+_chk(@|$| )' <<<"$syms" || fail "keylark calls no checked buffer functions"
    echo "package: $(basename "$deb") clean, hardened, depends on a CJK font, GPL-3+, recommends" \
        "qt6-wayland"
    ;;
*)
    echo "usage: $0 desktop-entry|metainfo|man-page|sources|install|configure|package ..." >&2
    exit 2
    ;;
esac
