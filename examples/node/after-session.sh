#!/bin/sh
# After a caller's session: Wendrick files the session log; when the caller
# entered a message, Tolvar exports it, crashmail packs the areas named in
# the echo log for the link, and binkd calls the link.
job_folder=$(dirname "$0")
. "$job_folder/node-jobs.sh"
job_start
run wendrick wendrick
if [ ! -e quellin.log ]; then
  log "no message entered, nothing to export"
  job_done
fi
run tolvar tolvar
scan_exported_areas
poll_link
job_done
