#!/bin/sh
# Calls the link to send what waits for it and fetch what it holds for this
# node, then tosses and imports what came in, as after-mail.sh does.
job_folder=$(dirname "$0")
. "$job_folder/node-jobs.sh"
job_start
poll_link
if inbound_has_mail; then
  toss_and_import
fi
job_done
