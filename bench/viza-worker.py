#!/usr/bin/python3
"""What the local-AI worker costs with a model of the compact preset's real size (6 layers x 384,
30,522 words, random weights) on a given number of cores:

  start + load   from starting the interpreter to the "load" reply
  first predict  the first "predict" of 24 candidates after the load
  warm predict   further predicts of 24 candidates never seen before (nothing cached), p50/p95
                 and the fastest (the one least disturbed by other work on the machine)
  typing         further predicts of the same 24 candidates with a new query each, p50/p95
  memory         the worker's resident memory after the runs, and its peak

usage: bench/viza-worker.py [--cores 2] [--runs 20] [--quantization int4] [--dtype F32]
                            [--model <folder>] [--worker <viza_worker.py>]

The worker runs as the application runs it: the interpreter of a venv made over Debian's
/usr/bin/python3 (with its numpy), the script as its only argument, pinned with taskset to the
first cores this process may use and told to use as many BLAS threads. HOME and the XDG
folders point into a temporary folder; the real home is never touched.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.dirname(HERE)
FIXTURE_TOOL = os.path.join(SOURCE_ROOT, "tools", "make-viza-fixture-model")
DEFAULT_WORKER = os.path.join(SOURCE_ROOT, "resources", "Mivora_Mivora.bundle", "viza_worker.py")
BATCH = 24
GOALS = {"load_s": 3.0, "warm_p95_ms": 150.0, "rss_mb": 350.0}

NAMES = ["Quarterly Budget 2024 final.xlsx", "notes.txt", "Holiday photos Lisbon",
         "meeting minutes march.docx", "invoice-0423.pdf", "Project roadmap.pptx",
         "resume_2023.pdf", "Downloads", "tax return draft.pdf", "recipe collection.md",
         "team offsite agenda.docx", "screenshot 2024-05-02 at 10.41.png"]
TOPICS = [["finance", "planning"], ["travel"], ["work", "meetings"], ["taxes", "accounting"]]
SUMMARY = "A spreadsheet with the planned costs and income of the team for the coming quarter"
QUERIES = ["budget", "holiday pictures", "march meeting", "tax", "roadmap slides", "invoice"]


def candidates_for(run):
    result = []
    for i in range(BATCH):
        candidate = {"id": f"file:{run}:{i}", "type": "file", "is_dir": False,
                     "name": f"{NAMES[i % len(NAMES)]} {run} {i}"}
        if i % 4 == 1:
            candidate["topics"] = TOPICS[i % len(TOPICS)]
        if i % 3 == 0:
            candidate["summary"] = SUMMARY
        result.append(candidate)
    return result


def predict_request(query, candidates):
    return {"action": "predict", "id": "bench", "state": {"query": query, "candidates": candidates},
            "questions": {f"c{i}": {"type": "noul"} for i in range(len(candidates))}}


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(fraction * len(ordered) + 0.5) - 1))]


def resident_mb(pid, key):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return int(line.split()[1]) / 1024.0
    return 0.0


class Worker:
    def __init__(self, interpreter, script, cores, env):
        cpus = sorted(os.sched_getaffinity(0))[:cores]
        env = dict(env, OPENBLAS_NUM_THREADS=str(cores), OMP_NUM_THREADS=str(cores))
        self.process = subprocess.Popen(
            ["taskset", "-c", ",".join(map(str, cpus)), interpreter, script],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def ask(self, request):
        self.process.stdin.write(json.dumps(request).encode() + b"\n")
        self.process.stdin.flush()
        return json.loads(self.process.stdout.readline())

    def timed(self, request):
        start = time.perf_counter()
        reply = self.ask(request)
        return reply, (time.perf_counter() - start) * 1000.0

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def isolated_env(work):
    home = os.path.join(work, "home")
    os.makedirs(home)
    return dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                XDG_CONFIG_HOME=os.path.join(home, ".config"),
                XDG_CACHE_HOME=os.path.join(home, ".cache"),
                XDG_STATE_HOME=os.path.join(home, ".local/state"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--cores", type=int, default=2)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--quantization", choices=["fp16", "int8", "int4"], default="int4")
    parser.add_argument("--dtype", choices=["F32", "F16", "BF16"], default="F32")
    parser.add_argument("--model", help="a model folder to use instead of a generated one")
    parser.add_argument("--worker", default=DEFAULT_WORKER)
    options = parser.parse_args()

    work = tempfile.mkdtemp(prefix="mivora-viza-bench-")
    try:
        env = isolated_env(work)
        venv = os.path.join(work, "pyenv")
        model = options.model or os.path.join(work, "model")
        tool = [sys.executable, FIXTURE_TOOL, "--venv", venv]
        if not options.model:
            tool += [model, "--size", "compact", "--dtype", options.dtype]
        subprocess.run(tool, check=True, env=env)
        # A first read so the model file is in the page cache, as after the download.
        with open(os.path.join(model, "model.safetensors"), "rb") as source:
            while source.read(1 << 24):
                pass

        start = time.perf_counter()
        worker = Worker(os.path.join(venv, "bin", "python3"), options.worker, options.cores, env)
        loaded = worker.ask({"action": "load", "model_id": model,
                             "quantization": options.quantization})
        load_s = time.perf_counter() - start
        if not loaded.get("loaded"):
            print(f"the model did not load: {loaded.get('error')}", file=sys.stderr)
            return 1
        _, first_ms = worker.timed(predict_request("budget", candidates_for(0)))
        warm = [worker.timed(predict_request(QUERIES[run % len(QUERIES)],
                                             candidates_for(run)))[1]
                for run in range(1, options.runs + 1)]
        same = candidates_for(options.runs)
        typing = [worker.timed(predict_request(f"{QUERIES[run % len(QUERIES)]} {run}", same))[1]
                  for run in range(options.runs)]
        status = worker.ask({"action": "status"})
        rss_mb = resident_mb(worker.process.pid, "VmRSS")
        peak_mb = resident_mb(worker.process.pid, "VmHWM")
        worker.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)

    warm_p95 = percentile(warm, 0.95)
    print(f"viza worker, compact-size model ({options.dtype} file, {options.quantization}), "
          f"{options.cores} cores, {options.runs} runs, load average "
          f"{os.getloadavg()[0]:.1f}")
    print(f"  start + load   {load_s:8.2f} s    goal <= {GOALS['load_s']:.0f} s")
    print(f"  first predict  {first_ms:8.1f} ms")
    print(f"  warm predict   p50 {percentile(warm, 0.5):6.1f} ms  p95 {warm_p95:6.1f} ms  "
          f"min {min(warm):6.1f} ms    goal p95 <= {GOALS['warm_p95_ms']:.0f} ms")
    print(f"  typing         p50 {percentile(typing, 0.5):6.1f} ms  "
          f"p95 {percentile(typing, 0.95):6.1f} ms  (same candidates, new query)")
    print(f"  memory         {rss_mb:8.1f} MB resident, peak {peak_mb:.1f} MB, worker says "
          f"{status.get('memory_bytes', 0) / 1048576:.1f} MB    goal <= {GOALS['rss_mb']:.0f} MB")
    met = (load_s <= GOALS["load_s"] and warm_p95 <= GOALS["warm_p95_ms"]
           and rss_mb <= GOALS["rss_mb"])
    print("  goals met" if met else "  goals NOT met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
