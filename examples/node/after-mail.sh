#!/bin/sh
# After mail came in (binkd put packets into fido/inbound): crashmail tosses
# them into the conference folders, then Tolvar imports them into the BBS.
# BBS messages that Tolvar exports on the way go to the link as well.
job_folder=$(dirname "$0")
. "$job_folder/node-jobs.sh"
job_start
if ! inbound_has_mail; then
  log "fido/inbound is empty, nothing to toss"
  job_done
fi
toss_and_import
job_done
