#!/usr/bin/env bash
# Builds the 32-bit and 64-bit Windows DLLs and writes the release archives
# dist/Morvalen-<version>-windows-x86.zip and dist/Morvalen-<version>-windows-x64.zip,
# each holding Morvalen.dll (without debug sections), morvalen.h, Morvalen.def,
# the MinGW import library libMorvalen.dll.a and README.txt, and
# dist/SHA256SUMS over both. The same commit gives the same bytes: every time
# stamp is SOURCE_DATE_EPOCH, by default the last commit's date (0, and said
# so, where git cannot tell it).
set -euo pipefail
cd "$(dirname "$0")/.."

part() { sed -n "s/^#define MORVALEN_VERSION_$1 \([0-9]*\)$/\1/p" include/morvalen.h; }
version="$(part MAJOR).$(part MINOR).$(part PATCH)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "no version in include/morvalen.h" >&2; exit 1; }
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null || true)"
    if [[ ! "$SOURCE_DATE_EPOCH" =~ ^[0-9]+$ ]]; then
        # Reproducible still, but not the bytes a machine with git makes.
        SOURCE_DATE_EPOCH=0
        echo "package-windows.sh: git cannot date the last commit here, so every" \
             "time stamp is SOURCE_DATE_EPOCH=0 (zip dates 1980-01-01);" \
             "set SOURCE_DATE_EPOCH for another" >&2
    fi
fi
export SOURCE_DATE_EPOCH
mkdir -p dist

archives=()
for arch in x86 x64; do
    preset="windows-$arch"
    triple=$([[ $arch == x86 ]] && echo i686-w64-mingw32 || echo x86_64-w64-mingw32)
    bits=$([[ $arch == x86 ]] && echo 32-bit || echo 64-bit)
    # Configured again, so that the DLL takes this run's time stamp.
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target Morvalen

    name="Morvalen-$version-windows-$arch"
    stage="build-$preset/package/$name"
    rm -rf "$stage"
    mkdir -p "$stage"
    "$triple-strip" --strip-debug -o "$stage/Morvalen.dll" "build-$preset/Morvalen.dll"
    cp "build-$preset/libMorvalen.dll.a" include/morvalen.h packaging/Morvalen.def "$stage/"
    sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$bits/g" \
        packaging/windows-README.txt | sed 's/$/\r/' >"$stage/README.txt"
    rm -f "dist/$name.zip"
    python3 packaging/make-zip.py "dist/$name.zip" "$SOURCE_DATE_EPOCH" "$stage"
    archives+=("$name.zip")
    echo "wrote dist/$name.zip"
done
(cd dist && sha256sum "${archives[@]}" >SHA256SUMS)
echo "wrote dist/SHA256SUMS; check with: (cd dist && sha256sum -c SHA256SUMS)"
