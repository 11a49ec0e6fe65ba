#!/usr/bin/python3
"""The local-AI worker script over its pipes, with models written by tools/make-viza-fixture-model.

Run by ctest with Debian's /usr/bin/python3; exits 77 (skipped) where numpy is not installed.
MIVORA_VIZA_WORKER names the script to run (the build tree's copy); by default the source's.
"""

import importlib.machinery
import importlib.util
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import numpy as np
except ImportError:
    print("numpy is not installed for this interpreter; skipped")
    sys.exit(77)

SOURCE_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORKER = os.environ.get("MIVORA_VIZA_WORKER") or os.path.join(
    SOURCE_ROOT, "resources", "Mivora_Mivora.bundle", "viza_worker.py")
FIXTURE_TOOL = os.path.join(SOURCE_ROOT, "tools", "make-viza-fixture-model")
FIXTURE_MAX_POSITIONS = 64


def load_module(name, path):
    sys.dont_write_bytecode = True  # no __pycache__ beside the bundle's script or the tool
    loader = importlib.machinery.SourceFileLoader(name, path)
    spec = importlib.util.spec_from_loader(name, loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def load_worker_module():
    return load_module("viza_worker", WORKER)


FIXTURE_TOOL_MODULE = None


def make_model(folder, *options):
    """The fixture tool's command line, run in this interpreter: numpy is loaded once for all
    the models instead of once per model."""
    global FIXTURE_TOOL_MODULE
    if FIXTURE_TOOL_MODULE is None:
        FIXTURE_TOOL_MODULE = load_module("make_viza_fixture_model", FIXTURE_TOOL)
    arguments = sys.argv
    sys.argv = [FIXTURE_TOOL, folder, *options]
    try:
        FIXTURE_TOOL_MODULE.main()
    finally:
        sys.argv = arguments
    return folder


def predict_request(query, candidates):
    return {"action": "predict", "id": "r1",
            "state": {"query": query, "candidates": candidates},
            "questions": {f"c{i}": {"type": "noul", "instructions": "…",
                                    "criteria": {"true": "yes", "false": "no"}}
                          for i in range(len(candidates))}}


class WorkerProcess:
    """The worker as the application runs it: the interpreter with the script as its argument."""

    def __init__(self, home, interpreter_options=()):
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        self.process = subprocess.Popen([sys.executable, *interpreter_options, WORKER],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)

    def send(self, line):
        self.process.stdin.write((line if isinstance(line, bytes) else line.encode()) + b"\n")
        self.process.stdin.flush()

    def reply(self):
        line = self.process.stdout.readline()
        if not line.endswith(b"\n"):
            raise AssertionError(f"no whole reply line: {line!r}")
        reply = json.loads(line)
        if not isinstance(reply, dict):
            raise AssertionError(f"reply is not an object: {line!r}")
        return reply

    def ask(self, request):
        self.send(json.dumps(request))
        return self.reply()

    def load(self, folder, quantization="fp16"):
        return self.ask({"action": "load", "model_id": folder, "quantization": quantization})

    def close(self):
        """Ends the worker by closing its input; returns its standard error."""
        _, errors = self.process.communicate(timeout=30)
        if self.process.returncode != 0:
            raise AssertionError(f"worker exited with {self.process.returncode}: {errors!r}")
        return errors.decode()


# The fixture models by the tool's options, each written once for the whole run (the tests only
# read them; a damaged one is a copy), in a folder of the run's own.
MODELS = {}
MODELS_FOLDER = None


def setUpModule():
    global MODELS_FOLDER
    MODELS_FOLDER = tempfile.mkdtemp(prefix="mivora-viza-models-")


def tearDownModule():
    shutil.rmtree(MODELS_FOLDER, ignore_errors=True)


class WorkerTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="mivora-viza-worker-")
        cls.home = os.path.join(cls.work, "home")
        os.makedirs(cls.home)
        cls.shared = None

    @classmethod
    def tearDownClass(cls):
        try:
            if cls.shared is not None:
                cls.shared.close()
        finally:
            if cls.shared is not None and cls.shared.process.poll() is None:
                cls.shared.process.kill()
            shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def model(cls, name, *options):
        if options not in MODELS:
            MODELS[options] = make_model(os.path.join(MODELS_FOLDER, name), *options)
        return MODELS[options]

    def damaged_copy(self, damage):
        folder = os.path.join(self.work, "damaged", self.id().split(".")[-1] + str(id(damage)))
        shutil.copytree(self.model("f32"), folder)
        damage(folder)
        return folder

    def start_worker(self, *interpreter_options):
        worker = WorkerProcess(self.home, interpreter_options)
        self.addCleanup(lambda: worker.process.poll() is None and worker.process.kill())
        return worker

    def loaded_worker(self, folder, quantization="fp16"):
        """The class's one worker with `folder` loaded, for cases that need nothing of a fresh
        one (each start imports numpy anew): started by the first such case, its input closed
        and its exit checked after the last."""
        cls = type(self)
        if cls.shared is None:
            cls.shared = WorkerProcess(cls.home)
        self.assertEqual(cls.shared.load(folder, quantization), {"loaded": True})
        return cls.shared


BUDGET_CANDIDATES = [{"id": "file:/home/u/Budget.xlsx", "type": "file", "name": "Budget.xlsx",
                      "is_dir": False},
                     {"id": "file:/home/u/notes.txt", "type": "file", "name": "notes.txt",
                      "is_dir": False}]


class ScoringTest(WorkerTestCase):
    def test_status_after_load_reports_a_loaded_model_and_its_memory(self):
        worker = self.loaded_worker(self.model("f32"))
        status = worker.ask({"action": "status"})
        self.assertIs(status["loaded"], True)
        self.assertIs(status["fallback"], False)
        self.assertIsInstance(status["memory_bytes"], int)
        self.assertGreater(status["memory_bytes"], 0)

    def test_budget_ranks_the_budget_sheet_far_above_the_notes(self):
        files = [("F32", ()), ("F16", ("--dtype", "F16")), ("BF16", ("--dtype", "BF16")),
                 ("F32 with bert. names", ("--prefix",))]
        for file_name, options in files:
            for quantization in ("fp16", "int8", "int4"):
                with self.subTest(file=file_name, quantization=quantization):
                    worker = self.loaded_worker(self.model(file_name, *options), quantization)
                    reply = worker.ask(predict_request("budget", BUDGET_CANDIDATES))
                    self.assertIs(reply["fallback"], False)
                    sheet = reply["answers"]["c0"]["noul"]
                    notes = reply["answers"]["c1"]["noul"]
                    self.assertGreaterEqual(sheet, 0.65)
                    self.assertLess(notes, 0.15)

    def test_topics_and_summary_count_towards_the_candidate(self):
        candidates = [{"id": "a", "name": "notes.txt", "topics": ["budget"]},
                      {"id": "b", "name": "notes.txt", "summary": "The budget for the year"},
                      {"id": "c", "name": "notes.txt", "topics": ["travel"]}]
        worker = self.loaded_worker(self.model("f32"))
        answers = worker.ask(predict_request("budget", candidates))["answers"]
        self.assertGreater(answers["c0"]["noul"], answers["c2"]["noul"])
        self.assertGreater(answers["c1"]["noul"], answers["c2"]["noul"])

    def test_only_noul_questions_about_listed_candidates_are_answered(self):
        request = predict_request("budget", BUDGET_CANDIDATES)
        request["questions"]["c1"]["type"] = "other"
        request["questions"]["c7"] = {"type": "noul"}
        request["questions"]["x0"] = {"type": "noul"}
        worker = self.loaded_worker(self.model("f32"))
        self.assertEqual(list(worker.ask(request)["answers"]), ["c0"])

    def test_texts_longer_than_the_model_takes_are_cut(self):
        head = "budget " + "notes " * (FIXTURE_MAX_POSITIONS - 3)
        candidates = [{"id": "a", "name": head + "report " * 200},
                      {"id": "b", "name": head + "invoice " * 900},
                      {"id": "c", "name": "budget notes report"}]
        worker = self.loaded_worker(self.model("f32"))
        answers = worker.ask(predict_request("budget " * 500, candidates))["answers"]
        self.assertEqual(set(answers), {"c0", "c1", "c2"})
        self.assertAlmostEqual(answers["c0"]["noul"], answers["c1"]["noul"], places=6)
        self.assertNotAlmostEqual(answers["c0"]["noul"], answers["c2"]["noul"], places=3)

    def test_predict_without_a_model_answers_nothing_in_fallback(self):
        worker = self.start_worker()
        self.assertEqual(worker.ask(predict_request("budget", BUDGET_CANDIDATES)),
                         {"answers": {}, "fallback": True})
        worker.load(self.model("f32"))
        worker.ask({"action": "unload"})
        self.assertEqual(worker.ask(predict_request("budget", BUDGET_CANDIDATES)),
                         {"answers": {}, "fallback": True})
        status = worker.ask({"action": "status"})
        self.assertEqual((status["loaded"], status["fallback"]), (False, True))
        worker.close()


def rewrite_safetensors_header(folder, change):
    path = os.path.join(folder, "model.safetensors")
    with open(path, "rb") as source:
        data = source.read()
    length = int.from_bytes(data[:8], "little")
    header = json.loads(data[8:8 + length])
    change(header)
    encoded = json.dumps(header).encode()
    with open(path, "wb") as out:
        out.write(len(encoded).to_bytes(8, "little") + encoded + data[8 + length:])


def edit_config(folder, change):
    path = os.path.join(folder, "config.json")
    with open(path) as source:
        config = json.load(source)
    change(config)
    with open(path, "w") as out:
        json.dump(config, out)


def write_file(folder, name, data):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def truncate_file(folder, name, keep_fraction):
    path = os.path.join(folder, name)
    os.truncate(path, int(os.path.getsize(path) * keep_fraction))


def set_dtype(header, dtype):
    header["encoder.layer.0.output.dense.weight"]["dtype"] = dtype


DAMAGED_FOLDERS = [
    ("no config.json", lambda f: os.remove(os.path.join(f, "config.json")),
     "config.json not found in "),
    ("config.json not JSON", lambda f: write_file(f, "config.json", b"{\"hidden_size\": 4"),
     "config.json"),
    ("config.json without hidden_size",
     lambda f: edit_config(f, lambda c: c.pop("hidden_size")), "config.json"),
    ("no model.safetensors", lambda f: os.remove(os.path.join(f, "model.safetensors")),
     "safetensors"),
    ("model.safetensors truncated", lambda f: truncate_file(f, "model.safetensors", 0.6),
     "safetensors"),
    ("header length beyond the file",
     lambda f: write_file(f, "model.safetensors", (10 ** 9).to_bytes(8, "little") + b"{}"),
     "safetensors"),
    ("header not JSON",
     lambda f: write_file(f, "model.safetensors", (6).to_bytes(8, "little") + b"{nope}"),
     "safetensors"),
    ("unknown dtype", lambda f: rewrite_safetensors_header(f, lambda h: set_dtype(h, "F7")),
     "safetensors"),
    ("a needed tensor missing", lambda f: rewrite_safetensors_header(
        f, lambda h: h.pop("encoder.layer.1.intermediate.dense.bias")), "safetensors"),
    ("shapes disagreeing with config.json",
     lambda f: edit_config(f, lambda c: c.update(intermediate_size=128)), "safetensors"),
    ("fewer layers in the file than config.json says",
     lambda f: edit_config(f, lambda c: c.update(num_hidden_layers=3)), "safetensors"),
    ("no vocab.txt", lambda f: os.remove(os.path.join(f, "vocab.txt")), "vocab.txt"),
]


class DamagedModelTest(WorkerTestCase):
    def test_a_damaged_model_folder_does_not_load_and_says_why(self):
        worker = self.start_worker()
        for name, damage, expected in DAMAGED_FOLDERS:
            with self.subTest(name):
                reply = worker.load(self.damaged_copy(damage), "int4")
                self.assertIs(reply["loaded"], False)
                self.assertIn(expected, reply["error"])
                # The application reads "memory" in a load error as running out of memory.
                self.assertNotIn("memory", reply["error"].lower())
                status = worker.ask({"action": "status"})
                self.assertEqual((status["loaded"], status["fallback"]), (False, True))
        self.assertEqual(worker.load(self.model("f32"), "int4"), {"loaded": True})
        worker.close()

    def test_a_missing_folder_does_not_load(self):
        worker = self.start_worker()
        reply = worker.load(os.path.join(self.work, "nowhere"))
        self.assertIs(reply["loaded"], False)
        self.assertIn("config.json not found in", reply["error"])
        worker.close()

    def test_without_numpy_load_names_the_missing_module(self):
        # -S leaves out the site folders, where Debian's numpy lives.
        worker = self.start_worker("-S")
        reply = worker.load(self.model("f32"))
        self.assertEqual(reply, {"loaded": False, "error": "No module named 'numpy'"})
        self.assertEqual(worker.ask(predict_request("budget", BUDGET_CANDIDATES)),
                         {"answers": {}, "fallback": True})
        self.assertIs(worker.ask({"action": "status"})["fallback"], True)
        worker.close()


class ProtocolTest(WorkerTestCase):
    def test_every_request_line_gets_exactly_one_reply_line(self):
        lines = ["not json", json.dumps({"action": "warm", "candidates": BUDGET_CANDIDATES}),
                 "", "[]", "42", json.dumps({"action": "nonsense"}), json.dumps({"no": "action"}),
                 json.dumps({"action": "batch_predict", "requests": [{}]}),
                 json.dumps({"action": "unload"}), b"\xff\xfe{}",
                 json.dumps(predict_request("budget", [{"id": 1, "name": ["not text"]}]))]
        worker = self.loaded_worker(self.model("f32"))
        for line in lines:
            worker.send(line)
        worker.send(json.dumps({"action": "status"}))
        replies = [worker.reply() for _ in range(len(lines) + 1)]
        self.assertIn("memory_bytes", replies[-1])
        self.assertTrue(all("memory_bytes" not in reply for reply in replies[:-1]))

    def test_warm_and_batch_predict_are_answered(self):
        worker = self.loaded_worker(self.model("f32"))
        self.assertEqual(worker.ask({"action": "warm", "candidates": BUDGET_CANDIDATES}),
                         {"warmed": 2})
        request = predict_request("budget", BUDGET_CANDIDATES)
        reply = worker.ask({"action": "batch_predict",
                            "requests": [{"state": request["state"],
                                          "questions": request["questions"]}]})
        self.assertIs(reply["fallback"], False)
        answers = reply["results"][0]["answers"]
        self.assertGreater(answers["c0"]["noul"], answers["c1"]["noul"])

    def test_request_text_never_reaches_standard_error(self):
        secret = "zanzibar-quartz-7731"
        worker = self.start_worker()
        worker.load(self.model("f32"))
        worker.ask(predict_request(secret, [{"id": secret, "name": secret}]))
        worker.ask({"action": secret, "model_id": secret})
        worker.ask({"action": "predict", "state": {"query": secret, "candidates": secret},
                    "questions": {"c0": {"type": "noul"}}})
        errors = worker.close()
        self.assertIn("model loaded", errors)
        self.assertNotIn("zanzibar", errors)


class PlainStorage:
    """Weights as they are, for comparing the encoder with the reference below."""

    def __init__(self, weights):
        self.shape = weights.shape
        self.values = weights.astype(np.float32)

    def matrix(self):
        return self.values

    def rows(self, indices):
        return self.values[indices]


def reference_embedding(tensors, config, ids):
    """One sequence through BERT in float64, written plainly from its definition."""
    h = config["hidden_size"]
    heads = config["num_attention_heads"]
    size = h // heads
    t = {name: value.astype(np.float64) for name, value in tensors.items()}
    erf = np.vectorize(math.erf)

    def norm(x, name):
        x = x - x.mean(axis=-1, keepdims=True)
        x = x / np.sqrt((x * x).mean(axis=-1, keepdims=True) + config["layer_norm_eps"])
        return x * t[name + ".weight"] + t[name + ".bias"]

    def dense(x, name):
        return x @ t[name + ".weight"].T + t[name + ".bias"]

    x = (t["embeddings.word_embeddings.weight"][ids]
         + t["embeddings.position_embeddings.weight"][:len(ids)]
         + t["embeddings.token_type_embeddings.weight"][0])
    x = norm(x, "embeddings.LayerNorm")
    for layer in range(config["num_hidden_layers"]):
        p = f"encoder.layer.{layer}."
        q = dense(x, p + "attention.self.query")
        k = dense(x, p + "attention.self.key")
        v = dense(x, p + "attention.self.value")
        context = np.zeros_like(x)
        for head in range(heads):
            part = slice(head * size, (head + 1) * size)
            scores = q[:, part] @ k[:, part].T / math.sqrt(size)
            weights = np.exp(scores - scores.max(axis=1, keepdims=True))
            weights /= weights.sum(axis=1, keepdims=True)
            context[:, part] = weights @ v[:, part]
        x = norm(x + dense(context, p + "attention.output.dense"), p + "attention.output.LayerNorm")
        inner = dense(x, p + "intermediate.dense")
        inner = 0.5 * inner * (1 + erf(inner / math.sqrt(2)))
        x = norm(x + dense(inner, p + "output.dense"), p + "output.LayerNorm")
    pooled = x.mean(axis=0)
    return pooled / np.linalg.norm(pooled)


class EncoderTest(unittest.TestCase):
    def test_batched_encoder_matches_a_plain_one_sequence_reference(self):
        worker = load_worker_module()
        config = {"vocab_size": 50, "hidden_size": 24, "num_hidden_layers": 2,
                  "num_attention_heads": 3, "intermediate_size": 40,
                  "max_position_embeddings": 16, "type_vocab_size": 2, "layer_norm_eps": 1e-12,
                  "hidden_act": "gelu"}
        rng = np.random.default_rng(5)
        tensors = {}
        names = {"embeddings.word_embeddings.weight": (50, 24),
                 "embeddings.position_embeddings.weight": (16, 24),
                 "embeddings.token_type_embeddings.weight": (2, 24)}
        for layer in range(2):
            p = f"encoder.layer.{layer}."
            for name in ("query", "key", "value"):
                names[p + f"attention.self.{name}.weight"] = (24, 24)
            names[p + "attention.output.dense.weight"] = (24, 24)
            names[p + "intermediate.dense.weight"] = (40, 24)
            names[p + "output.dense.weight"] = (24, 40)
        for name, shape in list(names.items()):
            tensors[name] = rng.standard_normal(shape).astype(np.float32) * 0.5
            if name.startswith("encoder."):
                tensors[name.replace(".weight", ".bias")] = (
                    rng.standard_normal(shape[0]).astype(np.float32) * 0.3)
        for norm in ["embeddings.LayerNorm"] + [f"encoder.layer.{i}.{n}" for i in range(2)
                                                for n in ("attention.output.LayerNorm",
                                                          "output.LayerNorm")]:
            tensors[norm + ".weight"] = 1 + rng.standard_normal(24).astype(np.float32) * 0.2
            tensors[norm + ".bias"] = rng.standard_normal(24).astype(np.float32) * 0.2
        encoder = worker.Encoder(worker.EncoderShape(config), tensors, PlainStorage)
        sequences = [[2, 7, 3], [2, 11, 12, 13, 14, 15, 16, 17, 3], [2, 3], [2, 40, 41, 40, 3]]
        batched = encoder.embed(sequences)
        for row, ids in zip(batched, sequences):
            np.testing.assert_allclose(row, reference_embedding(tensors, config, ids), atol=2e-5)

    def test_quantized_weights_stay_close_to_the_originals(self):
        worker = load_worker_module()
        rng = np.random.default_rng(9)
        weights = rng.standard_normal((20, 48)).astype(np.float32)  # 48: a partial int4 group
        for storage, tolerance in ((worker.Fp16Matrix, 2e-3), (worker.Int8Matrix, 1 / 127),
                                   (worker.Int4Matrix, 1 / 7)):
            with self.subTest(storage.__name__):
                stored = storage(weights)
                matrix = stored.matrix()
                self.assertEqual(matrix.shape, weights.shape)
                self.assertEqual(matrix.dtype, np.float32)
                peak = np.abs(weights).max()
                self.assertLessEqual(np.abs(matrix - weights).max(), tolerance * peak)
                np.testing.assert_array_equal(stored.rows(np.array([3, 0, 3])),
                                              matrix[[3, 0, 3]])


if __name__ == "__main__":
    unittest.main()
