# The steps of the node's jobs, shared by after-session.sh, after-mail.sh,
# poll.sh and nightly.sh. A job runs in the node's folder, one job at a time,
# writes one line per step to log/jobs.log and stops at the first step that
# fails, with that step's exit status. Problems that crashmail tells only in
# its log let the job go on and end it with status 1.

node_dir=$(cd "$(dirname "$0")" && pwd) || exit 1
cd "$node_dir" || exit 1
. ./node.conf

# cron's PATH is /usr/bin:/bin: the programs installed by the package are
# found there, but not those of "cmake --install" in /usr/local/bin, nor
# binkd in /usr/sbin.
PATH="$PATH:/usr/local/bin:/usr/sbin:/sbin"
job=$(basename "$0" .sh)
jobs_log=log/jobs.log
mkdir -p log

log() {
  printf '%s %s: %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$job" "$*" >> "$jobs_log"
}

# Ends the job: the step that failed, why, and the status to end with.
stop() {
  log "stopped at $1: $2"
  printf '%s: stopped at %s: %s; job log %s\n' "$job" "$1" "$2" "$node_dir/$jobs_log" >&2
  exit "$3"
}

# What the bridge's exit statuses mean.
status_text() {
  case $1 in
    1) echo "exit status 1, finished with errors" ;;
    2) echo "exit status 2, stopped early" ;;
    64) echo "exit status 64, usage error" ;;
    *) echo "exit status $1" ;;
  esac
}

# One job at a time: a second job waits for the first one to end.
job_start() {
  if command -v flock >/dev/null 2>&1; then
    exec 9>> log/jobs.lock
    if ! flock -w "$LOCK_WAIT" 9; then
      stop start "another job of this node still runs after $LOCK_WAIT seconds" 75
    fi
  fi
  log "start"
}

# A job whose crashmail steps reported problems goes on to its end and then
# ends with status 1, so that cron tells the sysop.
crashmail_problems=no

job_done() {
  if [ "$crashmail_problems" = yes ]; then
    log "done, but crashmail reported problems"
    printf '%s: done, but crashmail reported problems; job log %s\n' "$job" "$node_dir/$jobs_log" >&2
    exit 1
  fi
  log "done"
  exit 0
}

# run NAME COMMAND...: runs one step; any exit status but 0 ends the job.
run() {
  step=$1
  shift
  "$@"
  status=$?
  if [ "$status" -ne 0 ]; then
    case $step:$status in
      tolvar:*|purnox:*) stop "$step" "$(status_text "$status") (see Tolvar.log)" "$status" ;;
      wendrick:1) stop "$step" "exit status 1, BBS.log could not be written" 1 ;;
      *) stop "$step" "$(status_text "$status")" "$status" ;;
    esac
  fi
  log "$step: ok"
}

# crashmail ends with status 0 also when it could not place, route or find
# something; the lines it marks "!", "?" or "%" in its log tell. They are
# copied into the job log, and the step returns 1 after them, but the job
# goes on: the rest of the mail still moves.
run_crashmail() {
  step=$1
  shift
  crashmail_log=log/crashmail.log
  logged_before=0
  [ -f "$crashmail_log" ] && logged_before=$(wc -c < "$crashmail_log")
  crashmail SETTINGS "$node_dir/crashmail.prefs" "$@"
  status=$?
  [ "$status" -eq 0 ] || stop "$step" "crashmail $*: $(status_text "$status") (see $crashmail_log)" "$status"
  problems=$(tail -c +"$((logged_before + 1))" "$crashmail_log" 2>/dev/null | grep '^[!?%] ')
  if [ -n "$problems" ]; then
    printf '%s\n' "$problems" | while IFS= read -r line; do log "$step: crashmail: $line"; done
    log "$step: crashmail reported problems (see $crashmail_log)"
    crashmail_problems=yes
    return 1
  fi
  log "$step: ok"
}

# The echo log that Tolvar.cfg names ("echolog,"; Echotoss.log when none).
echo_log_name() {
  name=$(tr -d '\r' < Tolvar.cfg | sed -n 's/^[Ee][Cc][Hh][Oo][Ll][Oo][Gg],\(.*[^ ]\) *$/\1/p' | tail -n 1)
  printf '%s\n' "${name:-Echotoss.log}" | tr '\\' '/'
}

# Hands the areas that Tolvar exported to crashmail, then removes the echo
# log: Tolvar keeps the names of earlier runs in it until then.
scan_exported_areas() {
  echo_log=$(echo_log_name)
  if [ ! -s "$echo_log" ]; then
    log "scan: $echo_log is empty, no area has new mail to send"
    return 0
  fi
  case $echo_log in
    /*) listed=$echo_log ;;
    *) listed=$node_dir/$echo_log ;;
  esac
  if ! run_crashmail scan SCANLIST "$listed"; then
    log "scan: $echo_log kept, so that the next job scans its areas again"
    return 0
  fi
  rm -f "$echo_log" || stop scan "$echo_log could not be removed" 1
}

# The link's flow and poll files that are still in the outbound.
link_queue() {
  zone=${LINK%%:*}
  rest=${LINK#*:}
  net=${rest%%/*}
  node=${rest#*/}
  node=${node%%.*}
  outbound=fido/outbound
  [ "$zone" = "$OUTBOUND_ZONE" ] || outbound=$(printf 'fido/outbound.%03x' "$zone")
  base=$(printf '%s/%04x%04x' "$outbound" "$net" "$node")
  for file in "$base".?lo "$base".?ut; do
    [ -e "$file" ] && printf '%s ' "$file"
  done
}

link_has_mail() {
  [ -n "$(link_queue)" ]
}

# Calls the link: sends what waits for it and takes what it holds for us.
# binkd ends with status 0 also when the call failed; a flow or poll file
# of the link that is still in the outbound tells.
poll_link() {
  binkd -p -q -P "$LINK" "$node_dir/binkd.cfg"
  status=$?
  [ "$status" -eq 0 ] || stop poll "binkd: $(status_text "$status") (see log/binkd.log)" "$status"
  left=$(link_queue)
  [ -z "$left" ] || stop poll "the call to $LINK did not finish, still queued: ${left% } (see log/binkd.log)" 1
  log "poll: ok"
}

inbound_has_mail() {
  [ -n "$(find fido/inbound -type f ! -name '.*' 2>/dev/null | head -n 1)" ]
}

# Tosses what came in, imports it into the BBS, and sends on what Tolvar
# exported on the way.
toss_and_import() {
  run_crashmail toss TOSS || true
  run tolvar tolvar
  scan_exported_areas
  if link_has_mail; then
    poll_link
  fi
}
