#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Lumova. Safe to run again:
# nothing is downloaded when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
  qt6-declarative-dev qt6-declarative-dev-tools qt6-declarative-private-dev
  qt6-svg-dev qt6-websockets-dev qt6-multimedia-dev qt6-pdf-dev qt6-httpserver-dev
  qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  libqt6svg6 libqt6opengl6-dev libqt6printsupport6
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  qml6-module-qtquick-shapes qml6-module-qtquick-pdf qml6-module-qtmultimedia
  qml6-module-qtwebsockets qml6-module-qttest qml6-module-qt-labs-qmlmodels
  qml6-module-qt5compat-graphicaleffects qml6-module-qtcore
  qtkeychain-qt6-dev
  libsodium-dev minisign
  libarchive-dev libmd4c-dev libpcre2-dev libcpp-httplib-dev libssl-dev libzip-dev libfreexl-dev
  libarchive-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  gstreamer1.0-alsa gstreamer1.0-pulseaudio libqt6multimediaquick6 ffmpeg
  fonts-noto-cjk fonts-noto-color-emoji fontconfig qt6-image-formats-plugins
  libtiff-dev libheif-dev libpng-dev zlib1g-dev
  libimage-exiftool-perl imagemagick
  ffmpeg mediainfo
  gnome-keyring dbus dbus-x11 libsecret-tools
  xvfb xauth x11-utils
  libbenchmark-dev
  qt6-translations-l10n qt6-xdgdesktopportal-platformtheme
  qpdf poppler-utils mupdf-tools docx2txt xlsx2csv
  clang libfuzzer-14-dev llvm-14
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${#missing[@]} packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq || true
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
