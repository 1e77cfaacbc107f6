"""The start of a tracer process: the dynamic loader's time (LD_DEBUG=statistics), the
number of shared libraries (ldd) and the whole process's CPU time on a tiny picture,
for two builds of vtracer side by side, run interleaved.
  /usr/bin/python3 bench/trace_start.py PICTURE ROUNDS VTRACER_A VTRACER_B"""
import os
import re
import resource
import statistics
import subprocess
import sys

picture, rounds, tracers = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
loader = {t: [] for t in tracers}
cpu = {t: [] for t in tracers}
for _ in range(rounds):
    for t in tracers:
        # CPU time without the loader's statistics (printing them costs time too).
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run([t, "-i", picture, "-o", "/tmp/trace_start.svg"], stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu[t].append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
        r = subprocess.run([t, "-i", picture, "-o", "/tmp/trace_start.svg"], env=dict(os.environ, LD_DEBUG="statistics"),
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
        loader[t].append(int(re.search(rb"total startup time in dynamic loader: (\d+) cycles", r.stderr).group(1)))
print("| vtracer | shared libraries (ldd) | loader Mcycles, median | process CPU ms, median | min |")
print("|---|---|---|---|---|")
for t in tracers:
    libs = len(subprocess.run(["ldd", t], stdout=subprocess.PIPE, check=True).stdout.splitlines())
    print(f"| {t} | {libs} | {statistics.median(loader[t]) / 1e6:.1f} | {statistics.median(cpu[t]) * 1e3:.1f} | "
          f"{min(cpu[t]) * 1e3:.1f} |")
