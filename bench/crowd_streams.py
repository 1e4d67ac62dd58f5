"""A final's crowd on one instance: 100,000 open live update streams, each
with its whole state, measured as live_streams measures 10,000. One
loopback address has some 28,000 ephemeral ports, so the load client
spreads its streams over several source addresses (127.0.0.2 on) and
several loops. Every stream holds a descriptor on each side, so this job
raises the open file limit that the site, its twin and the client inherit.
Raising the hard limit takes CAP_SYS_RESOURCE; where the job has not got
it, it opens as many streams as the hard limit leaves room for, says so,
and projects the peak memory at 100,000 from the memory per stream.
"""

import os
import resource

import live_streams
from harness import LOAD_CPUS, number, row

CROWD_STREAMS = 100000
RSS_GOAL_MIB = 1024
SOURCE_ADDRESSES = 8
# Descriptors of the site beside its streams: the relay runs' connections,
# its upstream connections and files, and room.
OTHER_FILES = 1000


def streams_allowed():
    """Raises the open file limit; the streams that it then leaves room for."""
    wanted = CROWD_STREAMS + OTHER_FILES
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    try:
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, wanted), max(hard, wanted)))
    except (ValueError, OSError):
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    files = resource.getrlimit(resource.RLIMIT_NOFILE)[0]
    return min(CROWD_STREAMS, (files - OTHER_FILES) // 1000 * 1000)


def run(folder, build, documents):
    streams = streams_allowed()
    if streams < CROWD_STREAMS:
        row(f"# the open file limit (hard {resource.getrlimit(resource.RLIMIT_NOFILE)[1]:,}, not to be raised "
            f"without CAP_SYS_RESOURCE) leaves room for {streams:,} of {CROWD_STREAMS:,} streams")
    loops = max(1, min(4, len(LOAD_CPUS) if LOAD_CPUS else os.cpu_count() // 2))
    figures = live_streams.measure(folder, build, documents, streams, RSS_GOAL_MIB,
                                   ["--sources", str(SOURCE_ADDRESSES), "--threads", str(loops)])
    if figures and streams < CROWD_STREAMS:
        per_stream = (figures["rss_mib"] - figures["twin_rss_mib"]) / max(1, figures["streams"])
        projected = figures["rss_mib"] + per_stream * (CROWD_STREAMS - figures["streams"])
        row(f"peak resident memory MiB at {CROWD_STREAMS:,} streams, projected from the memory per stream",
            number(projected), number(RSS_GOAL_MIB), f"{projected / RSS_GOAL_MIB:.2f}", "< 1.00")
