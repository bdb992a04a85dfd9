#!/usr/bin/env bash
# Builds the 32-bit and 64-bit Windows DLLs and writes the release archives
# dist/Morvalen-<version>-windows-x86.zip and dist/Morvalen-<version>-windows-x64.zip,
# each holding Morvalen.dll, morvalen.h and README.txt.
set -euo pipefail
cd "$(dirname "$0")/.."

part() { sed -n "s/^#define MORVALEN_VERSION_$1 \([0-9]*\)$/\1/p" include/morvalen.h; }
version="$(part MAJOR).$(part MINOR).$(part PATCH)"
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    { echo "no version in include/morvalen.h" >&2; exit 1; }
mkdir -p dist

for arch in x86 x64; do
    preset="windows-$arch"
    bits=$([[ $arch == x86 ]] && echo 32-bit || echo 64-bit)
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target Morvalen

    name="Morvalen-$version-windows-$arch"
    stage="build-$preset/package/$name"
    rm -rf "$stage"
    mkdir -p "$stage"
    cp "build-$preset/Morvalen.dll" include/morvalen.h "$stage/"
    sed -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$bits/g" \
        packaging/windows-README.txt | sed 's/$/\r/' >"$stage/README.txt"
    rm -f "dist/$name.zip"
    (cd "$stage/.." && python3 -m zipfile -c "$OLDPWD/dist/$name.zip" "$name")
    echo "wrote dist/$name.zip"
done
