#!/usr/bin/env bash
# The Debian package as a user gets it: cpack packs the programs this build tree already made, the
# package is unpacked into a temporary root and checked (contents, control data, lintian, the
# desktop entry, the AppStream data, the manual pages); then it is installed with apt and used by
# two normal users made for the test, the machine's Firebird lock folder left to the firebird
# user: the first runs the README's first-run recipe (a demo database and its catalogue), checks
# the database with --verificar and reaches the editor under a private Xvfb; while the editor holds
# the database, the second user and a second process of the first are refused with the reason, and
# once it is closed the second user checks it too. A machine configured for the engine's shared
# mode refuses the embedded engine to a user who cannot write its lock folder.
# Installing, making users and removing them need root; runs of this test take turns (a lock).
#   package_test.sh BUILD_DIR FONT_PACKAGE APP_ID SOURCE_DIR
set -euo pipefail
build="$1"
font_package="$2"
app_id="$3"
source_dir="$4"

tmp="$(mktemp -d)"
xvfb_pid=""
app_pid=""
installed_here=0
users=()
group=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  for u in "${users[@]}"; do userdel --remove "$u" >/dev/null 2>&1 || true; done
  if [ -n "$group" ]; then groupdel "$group" >/dev/null 2>&1 || true; fi
  if [ "$installed_here" = 1 ]; then
    apt-get remove -y -q --purge -o DPkg::Lock::Timeout=600 zorv-regras >"$tmp/apt-remove.log" 2>&1 ||
      { echo "could not remove the package:" >&2; cat "$tmp/apt-remove.log" >&2; }
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# check DESCRIPTION COMMAND...: runs the command and records a failure, with its output, when it fails.
check() {
  local what="$1"
  shift
  local out
  if ! out="$("$@" 2>&1)"; then
    fail "$what"
    printf '%s\n' "$out" >&2
  fi
}

echo "== package"
cpack --config "$build/CPackConfig.cmake" -B "$tmp/out" >"$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
}
deb="$(ls "$tmp"/out/zorv-regras_*.deb)"
echo "$deb"

echo "== control data"
dpkg-deb -I "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zorv-regras ] || fail "package name: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture: $(field Architecture)"
[ "$(field Section)" = database ] || fail "section: $(field Section)"
depends="$(field Depends)"
# What the programs link (found by dpkg-shlibdeps) and what they load at run time.
for needed in libfbclient2 libqt6widgets6 libmdb3 libodbc2 firebird3.0-server-core tdsodbc libcurl4 libsecret-1-0 \
  qt6-translations-l10n "$font_package" fonts-dejavu-core; do
  if ! grep -Eq "(^|, )$needed( |,|$)" <<<"$depends"; then fail "Depends lacks $needed: $depends"; fi
done
description="$(field Description)"
grep -q "validation rules" <<<"$description" || fail "no English description"
grep -q "regras de validação" <<<"$description" || fail "no Portuguese description"
# Nothing runs at install or removal: the control archive holds only control and md5sums.
mkdir "$tmp/control"
dpkg-deb -e "$deb" "$tmp/control"
[ "$(ls "$tmp/control" | tr '\n' ' ')" = "control md5sums " ] || fail "control archive: $(ls "$tmp/control")"

echo "== contents"
outside="$(dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' || true)"
[ -z "$outside" ] || fail "files outside /usr: $outside"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/zorv-regras usr/bin/zorv-catalogo \
  usr/share/zorv-regras/firebird/schema.sql usr/share/zorv-regras/firebird/demo-data.sql \
  usr/share/zorv-regras/sqlserver/schema.sql usr/share/zorv-regras/conexoes-exemplo.csv \
  "usr/share/applications/$app_id.desktop" "usr/share/metainfo/$app_id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  usr/share/man/man1/zorv-regras.1.gz usr/share/man/man1/zorv-catalogo.1.gz \
  usr/share/man/pt_BR/man1/zorv-regras.1.gz usr/share/man/pt_BR/man1/zorv-catalogo.1.gz \
  usr/share/doc/zorv-regras/copyright usr/share/doc/zorv-regras/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$png" ] || { fail "missing $size px icon"; continue; }
  # PNG header: width and height are the big-endian words at bytes 16 and 20.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4, $7*256+$8}')
  [ "$w $h" = "$size $size" ] || fail "icon ${size}x${size} is ${w}x${h}"
done
[ -x "$root/usr/bin/zorv-regras" ] && [ -x "$root/usr/bin/zorv-catalogo" ] || fail "programs not executable"
# The changelog's entry is the package's version.
changelog_version="$(zcat "$root/usr/share/doc/zorv-regras/changelog.gz" | head -n 1 | sed -n 's/^zorv-regras (\(.*\)).*/\1/p')"
[ "$changelog_version" = "$(field Version)" ] || fail "changelog version $changelog_version, package $(field Version)"

echo "== manual pages"
for page in man1/zorv-regras.1.gz man1/zorv-catalogo.1.gz pt_BR/man1/zorv-regras.1.gz pt_BR/man1/zorv-catalogo.1.gz; do
  file="$root/usr/share/man/$page"
  rendered="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>"$tmp/man.err")" || fail "man -l $page"
  [ ! -s "$tmp/man.err" ] || { fail "man warnings in $page"; cat "$tmp/man.err" >&2; }
  # The places of the catalogue, and the data folder of this installation (/usr).
  for text in "zorv-regras/" /etc/zorv-regras /usr/share/zorv-regras; do
    grep -q -- "$text" <<<"$rendered" || fail "$page does not name $text"
  done
  ! grep -q "@ZORV" <<<"$rendered" || fail "$page has an unfilled placeholder"
done

echo "== lintian"
# lintian refuses nothing as root but says so; only its tags matter here.
lintian_out="$(lintian --fail-on error,warning -I --pedantic "$deb" 2>&1)" || fail "lintian"
printf '%s\n' "$lintian_out" | grep -v 'running with root privileges' || true

echo "== desktop entry and AppStream data"
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/$app_id.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml"
# The AppStream data, the desktop entry and the icon fit together as installed.
check "appstreamcli validate-tree" appstreamcli validate-tree --no-net "$root"

echo "== installed with apt, used by normal users"
if [ "$(id -u)" != 0 ]; then
  echo "FAIL: the package test installs the package and makes users for it: run it as root" >&2
  exit 1
fi
# One run at a time installs and removes the package on this machine.
exec 9>/var/lock/zorv-regras-package-test.lock
flock -w 1200 9 || { echo "FAIL: another package test holds the lock" >&2; exit 1; }
if dpkg-query -W -f='${Status}' zorv-regras 2>/dev/null | grep -q "ok installed"; then
  echo "zorv-regras is installed on this machine already: it is replaced by this build's package and left so"
else
  installed_here=1
fi
# apt reads the package as its own unprivileged user.
chmod 0755 "$tmp" "$tmp/out"
if ! apt-get install -y -q -o DPkg::Lock::Timeout=600 "$deb" >"$tmp/apt.log" 2>&1; then
  cat "$tmp/apt.log" >&2
  echo "FAIL: apt install" >&2
  exit 1
fi
[ "$(dpkg-query -W -f='${Version}' zorv-regras)" = "$(field Version)" ] || fail "installed version"
# Nothing may be left of the unpacked copy on the way of the installed programs.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin

# The machine's Firebird keeps the engine's lock folder for itself; the test users cannot write it.
machine_lock=/tmp/firebird
[ -d "$machine_lock" ] || install -d -o firebird -g firebird -m 0770 "$machine_lock"
lock_state() { stat -c '%U:%G %a' "$machine_lock"; }
[ "$(lock_state)" = "firebird:firebird 770" ] || fail "the machine's lock folder is $(lock_state), not firebird's"

# Two users; the second may open the first one's files (the database is shared through the group).
ua="zorvpa$$"
ub="zorvpb$$"
useradd --create-home --user-group --shell /bin/bash "$ua"
users+=("$ua")
useradd --create-home --user-group --groups "$ua" --shell /bin/bash "$ub"
users+=("$ub")
home_a="$(getent passwd "$ua" | cut -d: -f6)"
home_b="$(getent passwd "$ub" | cut -d: -f6)"
chmod 0750 "$home_a"
# The first user has a desktop session's runtime folder; the second has none (as under su or ssh).
runtime_a="$tmp/run-$ua"
install -d -o "$ua" -g "$ua" -m 0700 "$runtime_a"
chmod 0711 "$tmp"
# as USER [VAR=value...] COMMAND...: runs a command as that user in a clean environment (no
# FIREBIRD_LOCK or other setting of the test's own), from the user's home folder.
as() {
  local user="$1"
  shift
  local home
  home="$(getent passwd "$user" | cut -d: -f6)"
  runuser -u "$user" -- env -i -C "$home" HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
    PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

echo "-- the README's first-run recipe, as $ua"
# The recipe's lines as the README gives them, but the last: the program is started under Xvfb below.
recipe="$(sed -n '/<!-- receita-primeiro-uso -->/,/<!-- \/receita-primeiro-uso -->/p' "$source_dir/README.md" |
  sed -n 's/^    //p')"
[ -n "$recipe" ] || fail "no first-run recipe in README.md"
[ "$(tail -n 1 <<<"$recipe")" = "zorv-regras" ] || fail "the recipe does not end by starting zorv-regras"
printf '%s\n' "$recipe" | head -n -1 >"$tmp/recipe.sh"
chmod 0644 "$tmp/recipe.sh"
if ! said="$(as "$ua" XDG_RUNTIME_DIR="$runtime_a" bash -euo pipefail "$tmp/recipe.sh" 2>&1)"; then
  fail "the first-run recipe"
  printf '%s\n' "$said" >&2
fi
[ "$(tail -n 1 <<<"$said")" = "Catálogo gravado em $home_a/.config/zorv-regras/Zorv2003.mdb" ] || fail "zorv-catalogo said: $said"
db="$home_a/regras.fdb"
[ -f "$db" ] || fail "the recipe made no $db"
[ "$(as "$ua" zorv-catalogo listar "$home_a/.config/zorv-regras/Zorv2003.mdb")" = "Demo" ] || fail "catalogue names"
# The second user's own catalogue names the same file.
{
  echo "NomeConexao,TipoServidor,ServerName,DataBase,UserName,Password,ServidorAplicacao,FlagMultiCamada,Porta"
  echo "Demo,1,,$db,SYSDBA,,,0,0"
} >"$tmp/conexoes-b.csv"
chmod 0644 "$tmp/conexoes-b.csv"
as "$ub" zorv-catalogo criar "$tmp/conexoes-b.csv" >/dev/null || fail "zorv-catalogo criar as $ub"

# check USER WHAT EXPECTED [VAR=value...]: runs --verificar on "Demo" as the user; EXPECTED is
# "done" (0 or 1: the check was made) or "refused" (2).
verify() {
  local user="$1" what="$2" expected="$3"
  shift 3
  local rc=0 out
  out="$(as "$user" "$@" zorv-regras --verificar Demo 2>&1)" || rc=$?
  case "$expected:$rc" in
    done:0 | done:1)
      grep -q "^Regras verificadas: " <<<"$out" || { fail "$what: no summary"; printf '%s\n' "$out" >&2; } ;;
    refused:2) ;;
    *)
      fail "$what: exit code $rc"
      printf '%s\n' "$out" >&2 ;;
  esac
  last_output="$out"
}
last_output=""

echo "-- --verificar on the embedded engine"
verify "$ua" "--verificar as $ua" done XDG_RUNTIME_DIR="$runtime_a"
verify "$ub" "--verificar as $ub" done

# A private X server. An X server that is just ending can take a new one's socket on the same
# number with it, so the number is drawn at random from a wide range instead of taking the lowest
# free one, and the display must answer before use.
start_x() {
  : >"$tmp/display"
  local number
  while :; do
    number=$((200 + RANDOM % 20000))
    [ -e "/tmp/.X$number-lock" ] || [ -e "/tmp/.X11-unix/X$number" ] || break
  done
  # -noreset: without it the server resets when its last client leaves (the readiness probe below),
  # and a program connecting during the reset is refused.
  Xvfb ":$number" -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" 9>&- &
  xvfb_pid=$!
  for _ in $(seq 200); do
    [ -s "$tmp/display" ] && break
    sleep 0.1
  done
  [ -s "$tmp/display" ] || return 1
  export DISPLAY=":$(head -n 1 "$tmp/display")"
  xdotool getmouselocation >/dev/null 2>&1
}
for attempt in 1 2 3; do
  start_x && break
  kill "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  if [ "$attempt" = 3 ]; then
    cat "$tmp/xvfb.log" >&2
    echo "FAIL: no private X server" >&2
    exit 1
  fi
done

# Waits for a visible window with exactly this title and gives it the keyboard focus.
focus() {
  local id=""
  for _ in $(seq 300); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)"
    [ -n "$id" ] && break
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$id" ]; then
    local shot="${TMPDIR:-/tmp}/zorv-package-test-$$.png"
    screen "$shot"
    fail "no window \"$1\" (screen: $shot)"
    return 1
  fi
  # No window manager runs: the focus is given directly.
  xdotool windowfocus --sync "$id"
  sleep 0.3
}
screen() { import -display "$DISPLAY" -window root "$1" 2>/dev/null || true; }

echo "-- the editor, as $ua, from the menu entry's command"
exec_line="$(sed -n 's/^Exec=//p' "/usr/share/applications/$app_id.desktop")"
[ "$exec_line" = "zorv-regras" ] || fail "the menu entry runs: $exec_line"
as "$ua" XDG_RUNTIME_DIR="$runtime_a" DISPLAY="$DISPLAY" QT_QPA_PLATFORM=xcb zorv-regras >"$tmp/app.log" 2>&1 9>&- &
app_pid=$!
editor_open=0
if focus "Configurar Conexão"; then
  screen "$tmp/chooser.png"
  # The only connection is selected; Enter moves to "&Confirmar", Enter presses it.
  xdotool key --delay 80 Return Return
  focus "Cadastro Regras de Formulários" && editor_open=1
fi

if [ "$editor_open" = 1 ]; then
  echo "-- while the editor holds the database"
  refused_text="Database already opened with engine instance"
  verify "$ub" "--verificar as $ub while $ua's editor is open" refused
  grep -q "$refused_text" <<<"$last_output" && grep -q "O arquivo já está aberto por outro programa" <<<"$last_output" ||
    { fail "$ub was not told why"; printf '%s\n' "$last_output" >&2; }
  verify "$ua" "a second process of $ua" refused XDG_RUNTIME_DIR="$runtime_a"
  grep -q "$refused_text" <<<"$last_output" || { fail "the second process was not told why"; printf '%s\n' "$last_output" >&2; }
  xdotool key alt+f
fi
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$app_pid" 2>/dev/null; then
  shot="${TMPDIR:-/tmp}/zorv-package-test-$$.png"
  screen "$shot"
  fail "the program did not end (screen: $shot)"
  # A program stuck in a modal box may not end on TERM; the test must not wait for it forever.
  kill "$app_pid" 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  pkill -KILL -P "$app_pid" 2>/dev/null || true
  kill -KILL "$app_pid" 2>/dev/null || true
fi
rc=0
wait "$app_pid" || rc=$?
app_pid=""
[ "$rc" = 0 ] || fail "zorv-regras exited with $rc"
if [ -s "$tmp/app.log" ]; then
  echo "program output:"
  cat "$tmp/app.log"
fi

echo "-- once the editor is closed"
verify "$ub" "--verificar as $ub after the editor closed" done

echo "-- where the lock files went"
[ "$(lock_state)" = "firebird:firebird 770" ] || fail "the machine's lock folder is now $(lock_state)"
left="$(find "$machine_lock" \( -user "$ua" -o -user "$ub" \) -print)"
[ -z "$left" ] || fail "the test users left files in $machine_lock: $left"
uid_a="$(id -u "$ua")"
uid_b="$(id -u "$ub")"
[ "$(stat -c '%U %a' "$runtime_a/zorv-firebird-lock-$uid_a" 2>&1)" = "$ua 700" ] ||
  fail "$ua's lock folder: $(stat -c '%U %a' "$runtime_a/zorv-firebird-lock-$uid_a" 2>&1)"
[ "$(stat -c '%U %a' "/tmp/zorv-firebird-lock-$uid_b" 2>&1)" = "$ub 700" ] ||
  fail "$ub's lock folder: $(stat -c '%U %a' "/tmp/zorv-firebird-lock-$uid_b" 2>&1)"
rm -rf "/tmp/zorv-firebird-lock-$uid_b"

echo "-- a machine whose Firebird runs in shared mode"
# The engine's root as installed, with ServerMode = Classic: there processes sharing a file meet in
# the machine's lock folder, which this user cannot write, so the embedded engine is refused.
fb_home="$(dirname "$(find /usr/lib -path '*/firebird/3.0/firebird.msg' -print -quit)")"
classic="$tmp/classic"
mkdir -p "$classic/intl"
for f in plugins lib UDF firebird.msg plugins.conf databases.conf; do ln -s "$fb_home/$f" "$classic/$f"; done
# The international module finds its configuration beside its real file: a copy, not a link.
cp "$fb_home"/intl/* "$classic/intl/"
echo "ServerMode = Classic" >"$classic/firebird.conf"
chmod -R a+rX "$classic"
verify "$ub" "--verificar as $ub under ServerMode = Classic" refused FIREBIRD="$classic"
grep -q "ServerMode = Classic" <<<"$last_output" || { fail "$ub was not told about the shared mode"; printf '%s\n' "$last_output" >&2; }
rm -rf "/tmp/zorv-firebird-lock-$uid_b"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all package checks passed"
