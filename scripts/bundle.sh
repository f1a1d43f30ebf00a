#!/usr/bin/env bash
# Builds the relocatable Linux bundle: build/bundle/lumova-<version>-linux-x86_64.tar.gz holding
# one folder "lumova/" with the program (bin/lumova, its QML modules compiled in), a launcher,
# the bundle description the updater reads (lumova-bundle.json), the desktop entry and icons,
# and install.sh, which installs it per user under ~/.local/lib/lumova with a .desktop entry.
# Qt and the other shared libraries come from the system (scripts/install-deps.sh lists them).
#
#   scripts/bundle.sh [build-dir] [out-dir]
#   BUNDLE_SIGN_KEY=key.key scripts/bundle.sh …   also writes the .minisig (minisign, unencrypted key)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/dev}"
out="${2:-$root/build/bundle}"
exe="$build/src/app/lumova"
[ -x "$exe" ] || { echo "bundle: $exe not built (cmake --build $build --target lumova)" >&2; exit 1; }

version="$(env DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM= "$exe" --version | sed -n 's/^Lumova \([^ ]*\).*/\1/p')"
[ -n "$version" ] || { echo "bundle: cannot read the version of $exe" >&2; exit 1; }
target="linux-$(uname -m)"
desktop_id="$(sed -n "s/^LUMOVA_DESKTOP_ID:STRING=//p" "$build/CMakeCache.txt" | head -n1)"
desktop_id="${desktop_id:-app.lumova.Lumova}"

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
b="$stage/lumova"
mkdir -p "$b/bin" "$b/share/applications" "$b/share/icons"
install -m 0755 "$exe" "$b/bin/lumova"
cat > "$b/lumova" <<'LAUNCHER'
#!/bin/sh
# Starts Lumova from wherever this bundle lies.
here="$(dirname "$(readlink -f "$0")")"
exec "$here/bin/lumova" "$@"
LAUNCHER
chmod 0755 "$b/lumova"
printf '{"version": "%s", "target": "%s"}\n' "$version" "$target" > "$b/lumova-bundle.json"
sed -e "s|@LUMOVA_EXECUTABLE@|lumova|" -e "s|@LUMOVA_DESKTOP_ID@|$desktop_id|" \
  "$root/packaging/linux/lumova.desktop.in" > "$b/share/applications/$desktop_id.desktop"
cp -r "$root/packaging/icons/hicolor" "$b/share/icons/"
cat > "$b/install.sh" <<INSTALL
#!/bin/sh
# Installs this bundle for the current user: ~/.local/lib/lumova, a desktop entry and icons.
set -eu
here="\$(dirname "\$(readlink -f "\$0")")"
lib="\$HOME/.local/lib/lumova"
data="\${XDG_DATA_HOME:-\$HOME/.local/share}"
mkdir -p "\$(dirname "\$lib")" "\$data/applications" "\$data/icons"
if [ "\$here" != "\$lib" ]; then
  rm -rf "\$lib.new"
  cp -a "\$here" "\$lib.new"
  rm -rf "\$lib"
  mv "\$lib.new" "\$lib"
fi
sed "s|^Exec=.*|Exec=\$lib/lumova|" "\$lib/share/applications/$desktop_id.desktop" > "\$data/applications/$desktop_id.desktop"
cp -r "\$lib/share/icons/hicolor" "\$data/icons/"
echo "Lumova $version installed in \$lib"
INSTALL
chmod 0755 "$b/install.sh"

mkdir -p "$out"
archive="$out/lumova-$version-$target.tar.gz"
tar -C "$stage" --owner=0 --group=0 --numeric-owner -czf "$archive" lumova
if [ -n "${BUNDLE_SIGN_KEY:-}" ]; then
  minisign -S -s "$BUNDLE_SIGN_KEY" -m "$archive" -t "file:lumova-$version-$target.tar.gz" >/dev/null
fi
echo "$archive"
