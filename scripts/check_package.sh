#!/usr/bin/env bash
# Unpacks a homescreen or homescreen-dev .deb with dpkg-deb and checks that it holds what an
# installation needs and that its dependencies were found from the shared
# libraries. Prints what is missing and exits 1 on the first fault.
#   scripts/check_package.sh PACKAGE.deb
set -euo pipefail
deb=${1:?usage: scripts/check_package.sh PACKAGE.deb}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "check_package: $deb: $*" >&2; exit 1; }

dpkg-deb --info "$deb" >/dev/null || fail "not a Debian package"
dpkg-deb --extract "$deb" "$work/root"

# The plug-in kit: its headers, frame, pkg-config and CMake files, manual
# page and skeleton, on the very version of the host package.
if [ "$(dpkg-deb --field "$deb" Package)" = homescreen-dev ]; then
  for file in \
      usr/include/homescreen-1/host/home_screen.h usr/include/homescreen-1/host/interface_version.h \
      usr/include/homescreen-1/server/server_frame.h usr/include/homescreen-1/platform/gdi/gdi.h \
      usr/share/man/man7/homescreen-plugin.7.gz usr/share/doc/homescreen-dev/examples/swatch_band.cpp \
      usr/share/doc/homescreen-dev/copyright usr/share/doc/homescreen-dev/changelog.gz; do
    [ -f "$work/root/$file" ] || fail "/$file is missing"
  done
  for pattern in 'libhomescreen-plugin.a' 'pkgconfig/homescreen-plugin-1.pc' 'cmake/HomescreenPlugin/HomescreenPluginConfig.cmake' \
                 'cmake/HomescreenPlugin/HomescreenPluginConfigVersion.cmake'; do
    find "$work/root/usr/lib" -path "*/$pattern" | grep -q . || fail "no /usr/lib/.../$pattern"
  done
  version=$(dpkg-deb --field "$deb" Version)
  [ "$(dpkg-deb --field "$deb" Depends)" = "homescreen (= $version)" ] ||
    fail "Depends is not homescreen (= $version): $(dpkg-deb --field "$deb" Depends)"
  [ "$(dpkg-deb --field "$deb" Description | wc -l)" -gt 2 ] || fail "no long description"
  echo "check_package: $deb: files and dependencies as expected"
  exit 0
fi
for file in \
    usr/bin/homescreen usr/bin/pximage \
    usr/lib/homescreen/pennant.so usr/lib/homescreen/gnomon.so usr/lib/homescreen/power.so \
    usr/lib/homescreen/libhsplatform.so \
    usr/lib/homescreen/homescreen-window.so usr/lib/homescreen/homescreen-desktop.so \
    usr/share/homescreen/home.xml usr/share/homescreen/scheme.xml \
    usr/share/homescreen/Home/icons/tasks.ico usr/share/homescreen/home/face.bmp \
    usr/share/homescreen/home/face@2x.bmp usr/share/homescreen/Home/icons/today@2x.gif \
    usr/share/homescreen/Home/icons/overdue@2x.gif \
    usr/share/man/man1/homescreen.1.gz usr/share/man/man1/pximage.1.gz usr/share/man/man5/homescreen-layout.5.gz \
    usr/lib/systemd/user/homescreen.service etc/xdg/autostart/homescreen.desktop \
    usr/share/applications/homescreen.desktop \
    usr/share/doc/homescreen/copyright usr/share/doc/homescreen/changelog.gz; do
  [ -f "$work/root/$file" ] || fail "/$file is missing"
done
grep -qx 'ExecStart=/usr/bin/homescreen show --desktop' "$work/root/usr/lib/systemd/user/homescreen.service" ||
  fail "the unit does not start /usr/bin/homescreen show --desktop"

# The autostart entry is a conffile, left behind by apt-get remove: without
# TryExec every session would go on starting a program that is gone.
grep -qx 'TryExec=homescreen' "$work/root/etc/xdg/autostart/homescreen.desktop" ||
  fail "the autostart entry has no TryExec=homescreen"

depends=$(dpkg-deb --field "$deb" Depends)
# The package names alone, one a line.
names=$(sed -e 's/ ([^)]*)//g' -e 's/ *| */\n/g' -e 's/, */\n/g' <<<"$depends")
# What the platform library, show's window and the desktop widget link: found by dpkg-shlibdeps,
# never by hand.
for package in libc6 'libstdc\+\+6' libpugixml1v5 libfreetype6 libfontconfig1 libpng16-16 libjpeg62-turbo \
               libical3 'libicu[0-9]+' libsdl2-2.0-0 libx11-6 libgtk-3-0 libgtk-layer-shell0 libwayland-client0; do
  grep -Eqx "$package" <<<"$names" || fail "Depends lacks $package: $depends"
done
description=$(dpkg-deb --field "$deb" Description)
[ "$(wc -l <<<"$description")" -gt 2 ] || fail "no long description"
echo "check_package: $deb: files and dependencies as expected"
