#!/bin/sh
# Runs a compile through ccache ($1), except a precompiled header's: the header records the
# absolute paths of what it holds, so one that ccache made in another checkout would make
# every unit using it read those headers a second time.
ccache=$1
shift
for arg in "$@"; do
  case "$arg" in *.gch) exec "$@" ;; esac
done
# The precompiled headers come in through -include: ccache caches such units only with these
# sloppinesses.
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime exec "$ccache" "$@"
