#!/bin/sh
# Nightly: Purnox trims the conferences to the number of messages that their
# area lines in Tolvar.cfg keep.
. "$(dirname "$0")/node-jobs.sh"
job_start
run purnox purnox
job_done
