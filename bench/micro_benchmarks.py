"""The codec and extraction micro-benchmarks (Google Benchmark)."""

import json
import subprocess

from harness import number, row


def run(build):
    row("# micro-benchmarks (Google Benchmark), MB/s")
    pairs = {
        "codec": [("decode/score_page", "decode_icu_alone/score_page"),
                  ("decode/chinese_only", "decode_icu_alone/chinese_only"),
                  ("encode/score_page", "encode_icu_alone/score_page"),
                  ("encode/chinese_only", "encode_icu_alone/chinese_only")],
        "extraction": [("extractions/live_page", "memmem_searches/live_page"),
                       ("extractions/results_page", "memmem_searches/results_page"),
                       ("backward_over_page_extraction", "backward_over_page_memmem")],
    }
    for program, names in pairs.items():
        result = subprocess.run([str(build / "bench" / f"bench_{program}"), "--benchmark_format=json",
                                 "--benchmark_min_time=0.2"], capture_output=True, text=True, timeout=300)
        speeds = {b["name"]: b.get("bytes_per_second", 0) / 1e6 for b in json.loads(result.stdout)["benchmarks"]}
        yardstick = "ICU alone" if program == "codec" else "memmem"
        for ours, theirs in names:
            if ours in speeds and theirs in speeds:
                row(f"{ours} (yardstick: {yardstick})", number(speeds[ours]), number(speeds[theirs]),
                    f"{speeds[ours] / speeds[theirs]:.2f}")
