#!/bin/sh
# Makes a working node in a new folder: the sample BBS, Tolvar.cfg, the
# crashmail and binkd configurations and the node's jobs, with every path
# set to that folder.
#
#   setup-node.sh [--listen ADDRESS:PORT] [--link HOST:PORT] FOLDER
#
# --listen  where binkd takes calls (binkd.cfg's listen line; *:24554)
# --link    where the link 2:254/200 takes calls (link.example.net:24554)
set -eu

usage() {
  echo "usage: $0 [--listen ADDRESS:PORT] [--link HOST:PORT] FOLDER" >&2
  exit 64
}

listen=
link=
while [ $# -gt 0 ]; do
  case $1 in
    --listen) [ $# -ge 2 ] || usage; listen=$2; shift 2 ;;
    --link) [ $# -ge 2 ] || usage; link=$2; shift 2 ;;
    --help|-h) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || usage

here=$(cd "$(dirname "$0")" && pwd)
sample="$here/../sample-bbs"
[ -f "$sample/Tolvar.cfg" ] || { echo "$0: the sample BBS is missing: $sample" >&2; exit 66; }

mkdir -p "$1"
node=$(cd "$1" && pwd)
# crashmail and binkd take a path as one word between quotes.
case $node in
  *[!A-Za-z0-9_./+-]*) echo "$0: $node: use a folder name of letters, digits and _ . / + - only" >&2; exit 64 ;;
esac
case $listen$link in
  *[!A-Za-z0-9_.:*-]*) echo "$0: --listen and --link take HOST:PORT" >&2; exit 64 ;;
esac
if [ -n "$(ls -A "$node")" ]; then
  echo "$0: $node is not empty; give a new or empty folder" >&2
  exit 73
fi

cp -R "$sample/." "$node/"
for file in node.conf node-jobs.sh after-session.sh after-mail.sh poll.sh nightly.sh; do
  cp "$here/$file" "$node/$file"
done
chmod +x "$node/after-session.sh" "$node/after-mail.sh" "$node/poll.sh" "$node/nightly.sh"
sed "s|/srv/fidonode|$node|g" "$here/crashmail.prefs" > "$node/crashmail.prefs"
sed "s|/srv/fidonode|$node|g" "$here/crontab" > "$node/crontab"
sed "s|/srv/fidonode|$node|g" "$here/logrotate.conf" > "$node/logrotate.conf"
# The jobs run as the user who makes the node, who owns its folder.
user=$(id -un)
for unit in fidonode-nightly.service fidonode-nightly.timer fidonode-poll.service fidonode-poll.timer; do
  sed -e "s|/srv/fidonode|$node|g" -e "s|^User=fidonode\$|User=$user|" "$here/$unit" > "$node/$unit"
done
listen_line='s|^listen .*|&|'
[ -z "$listen" ] || listen_line="s|^listen .*|listen $listen|"
link_line='s|^node 2:254/200@fidonet .*|&|'
[ -z "$link" ] || link_line="s|^\(node 2:254/200@fidonet\) [^ ]*|\1 $link|"
sed -e "s|/srv/fidonode|$node|g" -e "$listen_line" -e "$link_line" \
    "$here/binkd.cfg" > "$node/binkd.cfg"
mkdir -p "$node/log" "$node/fido/inbound" "$node/fido/inbound-insecure" \
         "$node/fido/outbound" "$node/fido/temp" "$node/fido/bad"

cat <<DONE
The example node is ready in $node:
  Tolvar.cfg, bbs/          the sample BBS (Dunmere folder bbs)
  crashmail.prefs           areas MainBoard, General, Netmail, BAD; link 2:254/200
  binkd.cfg                 $(sed -n 's/^listen /listen on /p' "$node/binkd.cfg"), link $(sed -n 's|^node 2:254/200@fidonet \([^ ]*\).*|\1|p' "$node/binkd.cfg")
  after-session.sh after-mail.sh poll.sh nightly.sh, crontab
  fidonode-*.service, fidonode-*.timer   the nightly and poll jobs for systemd
  logrotate.conf            weekly rotation of Tolvar.log, BBS.log and log/
Try a caller's session by hand:  $node/after-session.sh
Then read $node/log/jobs.log and $node/Tolvar.log.
DONE
