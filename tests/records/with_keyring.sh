#!/bin/sh
# Runs a command in a D-Bus session of its own with an unlocked GNOME keyring
# in a throwaway home, so the keyring path is tried for real and no keyring of
# the user's is touched.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
status=0
dbus-run-session -- sh -c 'printf %s keyring-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && exec "$@"' sh "$@" || status=$?
exit "$status"
