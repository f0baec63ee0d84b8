#!/bin/sh
# Nightly: Purnox trims the conferences to the number of messages that their
# area lines in Tolvar.cfg keep.
job_folder=$(dirname "$0")
. "$job_folder/node-jobs.sh"
job_start
run purnox purnox
job_done
